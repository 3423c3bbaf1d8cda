#include "files/LeftoverTempFiles.h"

#include <algorithm>

#include "platform/TempFileBeside.h"

namespace files {
namespace {

// The letters of mkstemp's unique part.
bool IsUniqueLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void RemoveBelow(platform::FileSystem& files, const std::string& folder, int depth) {
  std::error_code error;
  for (const platform::FolderEntry& entry : files.ListFolder(folder, error)) {
    const std::string path = folder + "/" + entry.name;
    if (entry.directory && depth < kLeftoverDepth) {
      RemoveBelow(files, path, depth + 1);
    } else if (entry.regular && IsLeftoverTempName(entry.name)) {
      // Listed as a file, but checked again: a link put in its place is left alone. A file
      // still being written (a settings save of a program that takes no lock) stays too.
      if (files.Stat(path).regular) static_cast<void>(files.RemoveUnlessInUse(path));
    }
  }
}

}  // namespace

bool IsLeftoverTempName(std::string_view name) {
  constexpr std::size_t kUnique = 6;
  const std::size_t marker = platform::kTempMarker.size();
  if (name.size() <= marker + kUnique) return false;  // the target's name is never empty
  const std::string_view tail = name.substr(name.size() - marker - kUnique);
  return tail.starts_with(platform::kTempMarker) &&
         std::all_of(tail.begin() + static_cast<std::ptrdiff_t>(marker), tail.end(),
                     IsUniqueLetter);
}

void RemoveLeftoverTempFiles(platform::FileSystem& files, const std::string& folder) {
  std::string top = folder;
  while (top.size() > 1 && top.back() == '/')
    top.pop_back();
  RemoveBelow(files, top, 0);
}

}  // namespace files
