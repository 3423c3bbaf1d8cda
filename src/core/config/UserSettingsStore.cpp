/*
 * Wraps platform::UserRegistry. Reads pass straight through. A failed key creation or value write,
 * reported as a nonzero error_code, becomes a ConfigError naming the key. The one-argument
 * constructor roots the store at UserRegistry::DefaultRoot for kProduct.
 */
#include "config/UserSettingsStore.h"

#include <system_error>
#include <utility>

#include "config/ConfigError.h"

namespace config {
namespace {

constexpr std::string_view kProduct = "Velmora\\Quorvel";

}  // namespace

UserSettingsStore::UserSettingsStore(platform::FileSystem& files)
    : UserSettingsStore(files, platform::UserRegistry::DefaultRoot(kProduct)) {}

UserSettingsStore::UserSettingsStore(platform::FileSystem& files, std::string root)
    : registry_(files, std::move(root)) {}

void UserSettingsStore::CreateKey(std::string_view key) {
  // An empty error_code means success, and nothing is thrown.
  if (const std::error_code error = registry_.CreateKey(key)) {
    throw ConfigError("Não foi possível criar a chave " + registry_.Where(key) + ": " +
                      platform::Reason(error));
  }
}

std::optional<std::string> UserSettingsStore::ReadValue(std::string_view key,
                                                        std::string_view name) const {
  return registry_.ReadValue(key, name);
}

void UserSettingsStore::WriteValue(std::string_view key, std::string_view name,
                                   std::string_view value) {
  if (const std::error_code error = registry_.WriteValue(key, name, value)) {
    // The message gives the value name, the key as registry_.Where shows it, and platform::Reason
    // of the error.
    throw ConfigError("Não foi possível gravar o valor " + std::string(name) + " da chave " +
                      registry_.Where(key) + ": " + platform::Reason(error));
  }
}

}  // namespace config
