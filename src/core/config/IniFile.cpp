#include "config/IniFile.h"

#include <utility>

#include "config/AtomicFile.h"
#include "config/ConfigError.h"
#include "config/IniEncoding.h"
#include "text/Text.h"

namespace config {
namespace {

// GetPrivateProfileString fills a buffer of 2048 characters, the terminator included.
constexpr std::size_t kMaxValueLength = 2047;
// A new file: readable by the other stations' users, as the installation folder is shared.
constexpr unsigned kNewFileMode = 0644;

std::string Unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string Truncate(std::string value) {
  std::u32string chars = text::DecodeUtf8(value);
  if (chars.size() <= kMaxValueLength) return value;
  chars.resize(kMaxValueLength);
  return text::EncodeUtf8(chars);
}

}  // namespace

IniFile::IniFile(platform::FileSystem& files, std::string fileName)
    : files_(files), fileName_(std::move(fileName)) {}

std::optional<std::string> IniFile::ReadValue(std::string_view section,
                                              std::string_view ident) const {
  std::optional<std::string> value = Load().Value(section, ident);
  if (!value) return std::nullopt;
  return Truncate(Unquote(std::move(*value)));
}

void IniFile::WriteValue(std::string_view section, std::string_view ident, std::string_view value) {
  // Such a name would be written and never found again, or break the file's structure.
  if (!IsValidIniName(section)) {
    throw ConfigError("Nome de seção inválido para o arquivo " + fileName_ + ": \"" +
                      std::string(section) + "\"");
  }
  if (!IsValidIniName(ident)) {
    throw ConfigError("Nome de chave inválido para o arquivo " + fileName_ + ": \"" +
                      std::string(ident) + "\"");
  }
  Modify([&](IniDocument& doc) { return doc.SetValue(section, ident, value); });
}

std::vector<std::string> IniFile::ReadSections() const {
  return Load().Sections();
}

void IniFile::EraseSection(std::string_view section) {
  Modify([&](IniDocument& doc) { return doc.EraseSection(section); });
}

void IniFile::DeleteKey(std::string_view section, std::string_view ident) {
  Modify([&](IniDocument& doc) { return doc.DeleteKey(section, ident); });
}

IniDocument IniFile::Load() const {
  const FileContents file = ReadFileContents(files_, fileName_);
  return IniDocument(!file.Error ? DecodeIniFile(file.Bytes).Lines : std::vector<IniLine>());
}

void IniFile::Modify(const std::function<bool(IniDocument&)>& edit) {
  const FileContents file = ReadFileContents(files_, fileName_);
  // A file that exists but cannot be read must not be replaced by what little is known.
  if (file.Error && file.Error != std::errc::no_such_file_or_directory) {
    RaiseWriteError(fileName_, file.Error);
  }
  IniText current = DecodeIniFile(file.Bytes);
  IniDocument doc(std::move(current.Lines));
  if (!edit(doc)) return;
  ReplaceFileContents(files_, fileName_, EncodeIniFile(doc.Lines(), current.Eol, current.Encoding),
                      kNewFileMode, ModeRule::KeepExisting);
}

}  // namespace config
