#include "platform/UserRegistry.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/TempFileBeside.h"
#include "platform/posix/ConfigHome.h"
#include "text/Text.h"

namespace platform {
namespace {

constexpr unsigned kFolderMode = 0700;
constexpr unsigned kValuesMode = 0600;
// Hidden, so that it never stands in the way of a subkey folder of a plain name.
constexpr const char* kValuesFile = "/.values";

struct Value {
  std::string Name;
  std::string Text;
};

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
bool IsFolder(FileSystem& files, const std::string& path) {
  const FileInfo info = files.Stat(path);
  if (info.directory) return true;
  if (!info.exists || info.regular) return false;
  std::error_code error;
  files.ListFolder(path, error);
  return !error;
}

// The subfolder of folder named name without regard to case; the exact spelling first,
// then the first in name order, so that the choice does not depend on the listing order.
std::optional<std::string> FindChild(FileSystem& files, const std::string& folder,
                                     const std::string& name) {
  if (IsFolder(files, folder + "/" + name)) return folder + "/" + name;
  std::vector<std::string> matches;
  std::error_code error;
  for (const FolderEntry& entry : files.ListFolder(folder, error)) {
    if (!text::SameText(entry.name, name)) continue;
    if (entry.directory || (entry.link && IsFolder(files, folder + "/" + entry.name))) {
      matches.push_back(entry.name);
    }
  }
  if (matches.empty()) return std::nullopt;
  return folder + "/" + *std::min_element(matches.begin(), matches.end());
}

// Creates path with the folder mode; empty when it is a folder afterwards, else the error.
std::error_code MakeFolder(FileSystem& files, const std::string& path) {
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

// The key's folder. With create, missing folders are made (the root and the folders above it
// too, as "mkdir -p" would) and a failure sets error; without, a missing folder gives nothing.
std::optional<std::string> KeyFolder(FileSystem& files, const std::string& root,
                                     std::string_view key, bool create, std::error_code& error) {
  const std::optional<std::vector<std::string>> names = KeyNames(key);
  if (!names) {
    error = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  if (create) {
    for (std::string::size_type slash = root.find('/', 1);; slash = root.find('/', slash + 1)) {
      if ((error = MakeFolder(files, root.substr(0, slash)))) return std::nullopt;
      if (slash == std::string::npos) break;
    }
  } else if (!IsFolder(files, root)) {
    return std::nullopt;
  }
  std::string folder = root;
  for (const std::string& name : *names) {
    std::optional<std::string> child = FindChild(files, folder, name);
    if (!child) {
      if (!create) return std::nullopt;
      child = folder + "/" + name;
      if ((error = MakeFolder(files, *child))) return std::nullopt;
    }
    folder = std::move(*child);
  }
  return folder;
}

}  // namespace

UserRegistry::UserRegistry(FileSystem& files, std::string root)
    : files_(&files), root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/')
    root_.pop_back();
}

std::string UserRegistry::DefaultRoot(std::string_view product) {
  std::string folder(product);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return UserConfigHome() + "/" + folder;
}

std::string UserRegistry::Where(std::string_view key) const {
  std::string where = root_;
  if (const std::optional<std::vector<std::string>> names = KeyNames(key)) {
    for (const std::string& name : *names)
      where += "/" + name;
  } else {
    where.append("/").append(key);
  }
  return where;
}

std::error_code UserRegistry::CreateKey(std::string_view key) {
  std::error_code error;
  KeyFolder(*files_, root_, key, true, error);
  return error;
}

std::optional<std::string> UserRegistry::ReadValue(std::string_view key,
                                                   std::string_view name) const {
  std::error_code error;
  const std::optional<std::string> folder = KeyFolder(*files_, root_, key, false, error);
  if (!folder) return std::nullopt;
  const std::optional<std::string> bytes = ReadWholeFile(*files_, *folder + kValuesFile, error);
  if (!bytes) return std::nullopt;
  std::vector<Value> values = ParseValues(*bytes);
  const auto value = FindValue(values, name);
  if (value == values.end()) return std::nullopt;
  return std::move(value->Text);
}

std::error_code UserRegistry::WriteValue(std::string_view key, std::string_view name,
                                         std::string_view value) {
  std::error_code error;
  const std::optional<std::string> folder = KeyFolder(*files_, root_, key, true, error);
  if (!folder) return error;
  const std::string path = *folder + kValuesFile;
  std::optional<std::string> bytes = ReadWholeFile(*files_, path, error);
  if (!bytes) {
    if (error != std::errc::no_such_file_or_directory) return error;
    bytes.emplace();
  }
  // The mode bits matter even when the system agrees: the superuser may write anything, and
  // a read-only value file stands for a value the registry would refuse to set.
  const FileInfo existing = files_->Stat(path);
  if (existing.exists && ((existing.mode & 0222u) == 0 || !files_->CanWrite(path))) {
    return std::make_error_code(std::errc::permission_denied);
  }
  std::vector<Value> values = ParseValues(*bytes);
  if (const auto found = FindValue(values, name); found != values.end()) {
    found->Text = value;
  } else {
    values.push_back({std::string(name), std::string(value)});
  }
  return ReplaceFileAtomically(*files_, path, FormatValues(values), kValuesMode);
}

}  // namespace platform
