#include "platform/UserRegistry.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/win/WideText.h"

namespace platform {
namespace {

// Closes an open registry key when it goes.
class OwnedKey {
 public:
  OwnedKey() = default;
  ~OwnedKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  OwnedKey(const OwnedKey&) = delete;
  OwnedKey& operator=(const OwnedKey&) = delete;

  HKEY Get() const { return key_; }
  // Where an opening function puts the key; the owner must be empty.
  HKEY* Receive() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

std::error_code ErrorOf(LSTATUS status) {
  return win::ErrorFrom(static_cast<DWORD>(status));
}

// The wide form of a key path or a value name. The system reads names up to their first
// null character, so a name holding one would reach another key or value: nothing then.
std::optional<std::wstring> WideName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  return win::Widen(name);
}

// The key path under HKEY_CURRENT_USER: the root, then the names of key; empty names (a
// doubled or a trailing "\") are left out, as they would be refused.
std::string KeyPath(const std::string& root, std::string_view key) {
  std::string path = root;
  while (!key.empty()) {
    const std::string_view::size_type slash = key.find('\\');
    const std::string_view name = key.substr(0, slash);
    if (!name.empty()) {
      if (!path.empty()) path += '\\';
      path.append(name);
    }
    if (slash == std::string_view::npos) break;
    key.remove_prefix(slash + 1);
  }
  return path;
}

std::error_code OpenOrCreate(const std::string& path, REGSAM access, OwnedKey& key) {
  const std::optional<std::wstring> wide = WideName(path);
  if (!wide) return std::make_error_code(std::errc::invalid_argument);
  return ErrorOf(::RegCreateKeyExW(HKEY_CURRENT_USER, wide->c_str(), 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, access, nullptr, key.Receive(),
                                   nullptr));
}

// The text of a value's data as the ERP's accessors read it: strings up to their first null
// character, numbers in decimal; nothing for any other type.
std::optional<std::string> DataText(DWORD type, const std::vector<BYTE>& data) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::wstring wide(data.size() / sizeof(wchar_t), L'\0');
      if (!wide.empty()) std::memcpy(wide.data(), data.data(), wide.size() * sizeof(wchar_t));
      if (const auto end = wide.find(L'\0'); end != std::wstring::npos) wide.resize(end);
      return win::Narrow(wide);
    }
    case REG_DWORD: {
      if (data.size() != sizeof(std::int32_t)) return std::nullopt;
      std::int32_t number = 0;
      std::memcpy(&number, data.data(), sizeof number);
      return std::to_string(number);
    }
    case REG_QWORD: {
      if (data.size() != sizeof(std::int64_t)) return std::nullopt;
      std::int64_t number = 0;
      std::memcpy(&number, data.data(), sizeof number);
      return std::to_string(number);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

UserRegistry::UserRegistry(FileSystem& files, std::string root)
    : files_(&files), root_(KeyPath({}, root)) {}

std::string UserRegistry::DefaultRoot(std::string_view product) {
  return KeyPath("SOFTWARE", product);
}

std::string UserRegistry::Where(std::string_view key) const {
  return KeyPath("HKEY_CURRENT_USER\\" + root_, key);
}

std::error_code UserRegistry::CreateKey(std::string_view key) {
  OwnedKey opened;
  return OpenOrCreate(KeyPath(root_, key), KEY_QUERY_VALUE, opened);
}

std::optional<std::string> UserRegistry::ReadValue(std::string_view key,
                                                   std::string_view name) const {
  const std::optional<std::wstring> path = WideName(KeyPath(root_, key));
  const std::optional<std::wstring> value = WideName(name);
  if (!path || !value) return std::nullopt;
  OwnedKey opened;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, KEY_QUERY_VALUE, opened.Receive()) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD type = REG_NONE;
  DWORD size = 0;
  std::vector<BYTE> data;
  LSTATUS status = ::RegQueryValueExW(opened.Get(), value->c_str(), nullptr, &type, nullptr, &size);
  // Another writer may make the value longer between asking its size and reading it.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    data.resize(size);
    status = ::RegQueryValueExW(opened.Get(), value->c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_SUCCESS) {
      data.resize(size);
      return DataText(type, data);
    }
  }
  return std::nullopt;
}

std::error_code UserRegistry::WriteValue(std::string_view key, std::string_view name,
                                         std::string_view value) {
  const std::optional<std::wstring> valueName = WideName(name);
  if (!valueName) return std::make_error_code(std::errc::invalid_argument);
  OwnedKey opened;
  if (const std::error_code error = OpenOrCreate(KeyPath(root_, key), KEY_SET_VALUE, opened)) {
    return error;
  }
  const std::wstring text = win::Widen(value);
  // REG_SZ data holds its terminating null character.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (bytes > MAXDWORD) return std::make_error_code(std::errc::value_too_large);
  return ErrorOf(::RegSetValueExW(opened.Get(), valueName->c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>(bytes)));
}

}  // namespace platform
