#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace config {

// The per-user settings that Windows keeps in the registry under HKEY_CURRENT_USER
// "\SOFTWARE\Velmora\Quorvel". A key is a folder below the root (the subkey path
// "Usuario0001\Pesquisa" is the folder Usuario0001/Pesquisa), found without regard to case as
// registry names are; the values of a key are name=value lines of one file in its folder.
// Folders are private to the user (0700) and value files too (0600): the ERP keeps a password
// there. Reads of a missing key or value give nothing; failed writes raise ConfigError.
// Every file goes through files, which must outlive the store and its copies.
class UserSettingsStore {
 public:
  // The current user's store: $XDG_CONFIG_HOME (else ~/.config) followed by "/Velmora/Quorvel".
  explicit UserSettingsStore(platform::FileSystem& files);
  UserSettingsStore(platform::FileSystem& files, std::string root);

  const std::string& Root() const { return root_; }

  // Creates the key, and every key above it, when missing. key "" is the root itself.
  void CreateKey(std::string_view key);

  std::optional<std::string> ReadValue(std::string_view key, std::string_view name) const;
  // Creates the key when missing.
  void WriteValue(std::string_view key, std::string_view name, std::string_view value);

 private:
  // The key's folder. With create, missing folders are made and a failure raises ConfigError
  // naming the key; without, a missing folder gives nothing.
  std::optional<std::string> KeyFolder(std::string_view key, bool create) const;

  platform::FileSystem* files_;  // a pointer, so that stores can be assigned
  std::string root_;
};

}  // namespace config
