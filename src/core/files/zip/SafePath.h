#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace files::zip {

// The path below the destination folder that an entry name leads to, with "/" between its
// folders. Packages made on Windows may separate folders with "\", so both count as
// separators. Nothing when the name would lead outside the destination or to the folder
// itself: a ".." part, a leading "/" or "\", a drive letter ("C:"), a zero byte, or no part.
[[nodiscard]] std::optional<std::string> SafeRelativePath(std::string_view name);

}  // namespace files::zip
