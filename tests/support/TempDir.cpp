/*
 * Makes a uniquely named folder under the system temporary folder and removes it with everything
 * in it on destruction; ReadFile and WriteFile move whole files by UTF-8 path in binary mode, so
 * bytes pass unchanged.
 */
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/PathText.h"

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
  const std::string start = platform::Utf8FromPath(std::filesystem::temp_directory_path() /
                                                   platform::PathFromUtf8(prefix));
  if (const std::error_code error =
          platform::FileSystem::Default().CreateUniqueFolder(start, path_)) {
    // A folder that cannot be made throws, so no TempDir exists without its folder.
    throw std::runtime_error("cannot make a temporary folder: " + error.message());
  }
  // The trailing slash lets callers append file names directly, as in Path() + "out".
  path_ += "/";
}

TempDir::~TempDir() {
  // Every step reports through ec, so the destructor never throws; a failure leaves files behind
  // rather than ending the test run.
  std::error_code ec;
  // Read-only folders made by a test would stop the removal; open them up first.
  for (auto it = std::filesystem::recursive_directory_iterator(platform::PathFromUtf8(path_), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Adding to the permissions keeps the existing bits and grants the owner read, write and
    // search, which both the descent and remove_all need.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(platform::PathFromUtf8(path_), ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  // The whole stream is copied, so an empty file gives an empty string.
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(platform::PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
}

}  // namespace testsupport
