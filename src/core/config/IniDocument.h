#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/IniEncoding.h"

namespace config {

// Whether a section or key name can be written and found again: not empty, no blank or
// control character at either end, no line break, and none of "=", "[" and ";", which would
// make its line read as something else.
bool IsValidIniName(std::string_view name);

// The lines of an INI file with the Windows private-profile rules for finding things in them:
// section and key names compared without case, the first of two same-named sections and the
// first matching key inside it. Lines that are neither a section header nor a key (comments,
// text before the first section, lines without "=") are kept as they stand.
class IniDocument {
 public:
  explicit IniDocument(std::vector<IniLine> lines);

  // The lines as they stand; an edited or new line has no bytes of its own.
  const std::vector<IniLine>& Lines() const { return lines_; }

  // Section names in file order, duplicates included.
  std::vector<std::string> Sections() const;
  // The value trimmed of blanks; nothing when the section or the key is absent.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  // Each returns whether a line changed. The names are taken as given (see IsValidIniName). A
  // new key goes after the last key of its section, a
  // new section at the end after one blank line.
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes the section header and every line up to the next section.
  bool EraseSection(std::string_view section);

 private:
  // Lines [Header, End) of one section.
  struct Range {
    std::size_t Header;
    std::size_t End;
  };
  std::optional<Range> FindSection(std::string_view section) const;
  std::optional<std::size_t> FindKey(const Range& range, std::string_view key) const;

  std::vector<IniLine> lines_;
};

}  // namespace config
