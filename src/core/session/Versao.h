#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace session {

// A version text that does not have the form the comparison reads.
class VersionConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The version of this program: its file's version resource where programs carry one (empty when
// it cannot be read), else the one compiled in from the project.
std::string GetVersaoExe();

// True as soon as any of the four numbers of A is smaller than the same number of B; not an
// ordering. The first three numbers are single digits at the 1st, 3rd and 5th characters,
// the fourth runs from the 7th character to the end. Raises VersionConversionError when a
// piece is not a decimal number.
bool VersaoMenor(std::string_view a, std::string_view b);

}  // namespace session
