#pragma once

#include <string>

namespace testsupport {

// A folder name with blanks and accents, for tests that every path through it survives the
// conversions between UTF-8 and the system's own text.
inline constexpr const char* kAccentedFolderPrefix = "Lojas Café Açu ";

// A fresh folder under the system's temporary folder, its name starting with prefix, removed
// with everything in it when the object goes. Path() ends with "/".
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "atualizador-test-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Whole-file helpers for fixtures.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace testsupport
