#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/UserRegistry.h"

namespace config {

// The per-user settings under HKEY_CURRENT_USER "\SOFTWARE\Velmora\Quorvel": the registry on
// Windows, a tree of private folders elsewhere (see platform::UserRegistry). A key is a
// subkey path such as "Usuario0001\Pesquisa", found without regard to case as registry names
// are. Reads of a missing key or value give nothing; failed writes raise ConfigError naming
// the key. Every file goes through files, which must outlive the store and its copies.
class UserSettingsStore {
 public:
  // The current user's store.
  explicit UserSettingsStore(platform::FileSystem& files);
  // A store at root: a key path under HKEY_CURRENT_USER on Windows, a folder elsewhere.
  UserSettingsStore(platform::FileSystem& files, std::string root);

  const std::string& Root() const { return registry_.Root(); }

  // Creates the key, and every key above it, when missing. key "" is the root itself.
  void CreateKey(std::string_view key);

  std::optional<std::string> ReadValue(std::string_view key, std::string_view name) const;
  // Creates the key when missing.
  void WriteValue(std::string_view key, std::string_view name, std::string_view value);

 private:
  platform::UserRegistry registry_;
};

}  // namespace config
