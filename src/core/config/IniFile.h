#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/IniDocument.h"
#include "config/IniStore.h"
#include "platform/FileSystem.h"

namespace config {

// An INI file read and written with the Windows private-profile rules. Nothing is cached: the
// ERP program shares the file, so every call reads it afresh and every change is written at
// once, replacing the file atomically. A missing or unreadable file reads as empty; a write
// that fails raises ConfigError naming the file, and so does a write under a section or key
// name that could not be found again (see IsValidIniName).
class IniFile : public IniStore {
 public:
  IniFile(platform::FileSystem& files, std::string fileName);

  const std::string& FileName() const { return fileName_; }

  // Without the quotes around a quoted value, and at most 2047 characters, as
  // GetPrivateProfileString gives it.
  std::optional<std::string> ReadValue(std::string_view section,
                                       std::string_view ident) const override;
  void WriteValue(std::string_view section, std::string_view ident,
                  std::string_view value) override;

  std::vector<std::string> ReadSections() const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view ident);

 private:
  IniDocument Load() const;
  // Applies edit to the file's current lines and writes them back when it reports a change.
  void Modify(const std::function<bool(IniDocument&)>& edit);

  platform::FileSystem& files_;
  std::string fileName_;
};

}  // namespace config
