#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.h"

namespace platform {

// The current user's tree of settings keys, each holding named text values: on Windows the
// registry under HKEY_CURRENT_USER, elsewhere a tree of folders standing in for it. A key is a
// path of subkey names separated by "\" below the root ("" is the root itself); key and value
// names are compared without regard to case, as the registry compares them.
//
// The folder tree: a key is a folder (Usuario0001\Pesquisa is the folder Usuario0001/Pesquisa),
// its values are name=value lines of one file in it. Folders are private to the user (0700)
// and value files too (0600): the ERP keeps a password there. Every file goes through files,
// which must outlive the registry and its copies; the Windows registry does not use it.
class UserRegistry {
 public:
  // root: a key path under HKEY_CURRENT_USER on Windows, a folder elsewhere.
  UserRegistry(FileSystem& files, std::string root);

  // The root for product, a path such as "Velmora\Quorvel": the key SOFTWARE\<product> on
  // Windows, the folder <product> (with "/") in the user's configuration folder elsewhere.
  static std::string DefaultRoot(std::string_view product);

  const std::string& Root() const { return root_; }
  // Where key is kept, as the messages name it.
  std::string Where(std::string_view key) const;

  // Creates the key and every key above it, the root included, when missing.
  std::error_code CreateKey(std::string_view key);
  // A value stored as a number reads as its decimal text. Nothing when the key or the value
  // is missing, or the value holds neither text nor a number.
  std::optional<std::string> ReadValue(std::string_view key, std::string_view name) const;
  // Stores value as text, creating the key when missing.
  std::error_code WriteValue(std::string_view key, std::string_view name, std::string_view value);

 private:
  FileSystem* files_;  // a pointer, so that registries can be assigned
  std::string root_;
};

}  // namespace platform
