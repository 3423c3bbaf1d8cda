#pragma once

#include <optional>
#include <string>

namespace db {

// Why an operation of the data module failed, in the words the operator reads; nothing when
// it succeeded.
using Problem = std::optional<std::string>;

}  // namespace db
