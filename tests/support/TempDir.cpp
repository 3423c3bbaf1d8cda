#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/FileSystem.h"

namespace testsupport {

namespace {

// A path as the file streams and std::filesystem take it, from the UTF-8 text tests use.
std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

TempDir::TempDir() {
  const std::string prefix =
      (std::filesystem::temp_directory_path() / "atualizador-test-").generic_string();
  if (const std::error_code error =
          platform::FileSystem::Default().CreateUniqueFolder(prefix, path_)) {
    throw std::runtime_error("cannot make a temporary folder: " + error.message());
  }
  path_ += "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only folders made by a test would stop the removal; open them up first.
  for (auto it = std::filesystem::recursive_directory_iterator(Utf8Path(path_), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(Utf8Path(path_), ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
}

}  // namespace testsupport
