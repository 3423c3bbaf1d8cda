#include "config/UserSettingsStore.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "config/AtomicFile.h"
#include "config/ConfigError.h"
#include "platform/SystemPaths.h"
#include "text/Text.h"

namespace config {
namespace {

constexpr unsigned kFolderMode = 0700;
constexpr unsigned kValuesMode = 0600;
// Hidden, so that it never stands in the way of a subkey folder of a plain name.
constexpr const char* kValuesFile = "/.values";

struct Value {
  std::string Name;
  std::string Text;
};

std::string DisplayKey(std::string_view key) {
  std::string shown = "\\SOFTWARE\\Velmora\\Quorvel";
  if (!key.empty()) shown.append("\\").append(key);
  return shown;
}

[[noreturn]] void RaiseKeyError(std::string_view key, const std::string& folder,
                                const std::error_code& error) {
  throw ConfigError("Não foi possível criar a chave " + DisplayKey(key) + " na pasta " + folder +
                    ": " + platform::Reason(error));
}

// The folder names of a subkey path. A name that could leave its parent folder is refused.
std::optional<std::vector<std::string>> KeyNames(std::string_view key) {
  std::vector<std::string> names;
  while (!key.empty()) {
    const std::string_view::size_type slash = key.find('\\');
    const std::string_view name = key.substr(0, slash);
    if (name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    if (!name.empty()) names.emplace_back(name);
    if (slash == std::string_view::npos) break;
    key.remove_prefix(slash + 1);
  }
  return names;
}

// A folder, or a link to one: a home folder's ".config" often is a link.
bool IsFolder(platform::FileSystem& files, const std::string& path) {
  const platform::FileInfo info = files.Stat(path);
  if (info.directory) return true;
  if (!info.exists || info.regular) return false;
  std::error_code error;
  files.ListFolder(path, error);
  return !error;
}

// The subfolder of folder named name without regard to case; the exact spelling first,
// then the first in name order, so that the choice does not depend on the listing order.
std::optional<std::string> FindChild(platform::FileSystem& files, const std::string& folder,
                                     const std::string& name) {
  if (IsFolder(files, folder + "/" + name)) return folder + "/" + name;
  std::vector<std::string> matches;
  std::error_code error;
  for (const platform::FolderEntry& entry : files.ListFolder(folder, error)) {
    if (!text::SameText(entry.name, name)) continue;
    if (entry.directory || (entry.link && IsFolder(files, folder + "/" + entry.name))) {
      matches.push_back(entry.name);
    }
  }
  if (matches.empty()) return std::nullopt;
  return folder + "/" + *std::min_element(matches.begin(), matches.end());
}

// Creates path with the folder mode; empty when it is a folder afterwards, else the error.
std::error_code MakeFolder(platform::FileSystem& files, const std::string& path) {
  if (IsFolder(files, path)) return {};
  return files.CreateFolder(path, kFolderMode);
}

// "\" escapes itself, line breaks and "=", so that any name and value fit on one line.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '=':
        out += "\\=";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<Value> ParseValues(std::string_view text) {
  std::vector<Value> values;
  Value current;
  std::string* field = &current.Name;
  bool hasSeparator = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      *field += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else if (c == '=' && !hasSeparator) {
      hasSeparator = true;
      field = &current.Text;
    } else if (c == '\n') {
      if (hasSeparator) values.push_back(std::move(current));
      current = Value();
      field = &current.Name;
      hasSeparator = false;
    } else {
      *field += c;
    }
  }
  if (hasSeparator) values.push_back(std::move(current));
  return values;
}

std::string FormatValues(const std::vector<Value>& values) {
  std::string out;
  for (const Value& value : values) {
    out += Escape(value.Name) + "=" + Escape(value.Text) + "\n";
  }
  return out;
}

std::vector<Value>::iterator FindValue(std::vector<Value>& values, std::string_view name) {
  return std::find_if(values.begin(), values.end(),
                      [&](const Value& v) { return text::SameText(v.Name, name); });
}

}  // namespace

UserSettingsStore::UserSettingsStore(platform::FileSystem& files)
    : UserSettingsStore(files, platform::UserConfigHome() + "/Velmora/Quorvel") {}

UserSettingsStore::UserSettingsStore(platform::FileSystem& files, std::string root)
    : files_(&files), root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/')
    root_.pop_back();
}

void UserSettingsStore::CreateKey(std::string_view key) {
  KeyFolder(key, true);
}

std::optional<std::string> UserSettingsStore::ReadValue(std::string_view key,
                                                        std::string_view name) const {
  const std::optional<std::string> folder = KeyFolder(key, false);
  if (!folder) return std::nullopt;
  const FileContents file = ReadFileContents(*files_, *folder + kValuesFile);
  if (file.Error) return std::nullopt;
  std::vector<Value> values = ParseValues(file.Bytes);
  const auto value = FindValue(values, name);
  if (value == values.end()) return std::nullopt;
  return std::move(value->Text);
}

void UserSettingsStore::WriteValue(std::string_view key, std::string_view name,
                                   std::string_view value) {
  const std::string path = *KeyFolder(key, true) + kValuesFile;
  try {
    const FileContents file = ReadFileContents(*files_, path);
    if (file.Error && file.Error != std::errc::no_such_file_or_directory) {
      RaiseWriteError(path, file.Error);
    }
    std::vector<Value> values = ParseValues(file.Bytes);
    if (const auto found = FindValue(values, name); found != values.end()) {
      found->Text = value;
    } else {
      values.push_back({std::string(name), std::string(value)});
    }
    ReplaceFileContents(*files_, path, FormatValues(values), kValuesMode, ModeRule::Force);
  } catch (const ConfigError& e) {
    throw ConfigError("Não foi possível gravar o valor " + std::string(name) + " da chave " +
                      DisplayKey(key) + ": " + e.what());
  }
}

std::optional<std::string> UserSettingsStore::KeyFolder(std::string_view key, bool create) const {
  const std::optional<std::vector<std::string>> names = KeyNames(key);
  if (!names) {
    if (create) RaiseKeyError(key, root_, std::make_error_code(std::errc::invalid_argument));
    return std::nullopt;
  }
  std::string wanted = root_;
  for (const std::string& name : *names)
    wanted += "/" + name;
  if (create) {
    // The root and the folders above it, as "mkdir -p" would.
    for (std::string::size_type slash = root_.find('/', 1);; slash = root_.find('/', slash + 1)) {
      if (const std::error_code error = MakeFolder(*files_, root_.substr(0, slash))) {
        RaiseKeyError(key, wanted, error);
      }
      if (slash == std::string::npos) break;
    }
  } else if (!IsFolder(*files_, root_)) {
    return std::nullopt;
  }
  std::string folder = root_;
  for (const std::string& name : *names) {
    std::optional<std::string> child = FindChild(*files_, folder, name);
    if (!child) {
      if (!create) return std::nullopt;
      child = folder + "/" + name;
      if (const std::error_code error = MakeFolder(*files_, *child)) {
        RaiseKeyError(key, wanted, error);
      }
    }
    folder = std::move(*child);
  }
  return folder;
}

}  // namespace config
