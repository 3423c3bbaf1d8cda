#pragma once

#include <array>
#include <string_view>

// The vendor's servers, as the configuration defaults name them.
namespace config {

// Base of the update server's REST API; endpoint paths are appended to it.
inline constexpr std::string_view kApiBaseUrlDefault = "https://atualizacao.velmora.com.br/api/V1/";
// The vendor's web server (start-up files).
inline constexpr std::string_view kWebUrlDefault = "https://atualizacao.velmora.com.br";
// Bare host names of former servers still found in old configuration files.
inline constexpr std::array<std::string_view, 2> kLegacyWebHosts = {"velmora.ddns.net",
                                                                    "servidor.velmora.com.br"};

}  // namespace config
