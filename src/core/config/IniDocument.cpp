/*
 * Finds and edits entries of an INI file kept as a vector of lines. Every lookup scans the lines
 * afresh: a section runs from its header to the next header, and a key line has a name before its
 * first '=' that does not start with ';'. Edits replace, insert or erase whole lines, so untouched
 * lines and their bytes stay as read.
 */
#include "config/IniDocument.h"

#include <algorithm>
#include <utility>

#include "text/Text.h"

namespace config {
namespace {

std::optional<std::string> SectionName(std::string_view line) {
  const std::string trimmed = text::Trim(line);
  const std::string::size_type close = trimmed.rfind(']');
  // Text after the last ']' is dropped, so "[Geral] ; note" names Geral.
  if (trimmed.empty() || trimmed.front() != '[' || close == std::string::npos) return std::nullopt;
  return text::Trim(std::string_view(trimmed).substr(1, close - 1));
}

struct KeyLine {
  std::string Key;
  std::string Value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  const std::string::size_type equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string key = text::Trim(line.substr(0, equals));
  if (key.empty() || key.front() == ';') return std::nullopt;
  // Only the first '=' splits, so "Alias = a=b" gives key Alias and value a=b.
  return KeyLine{std::move(key), text::Trim(line.substr(equals + 1))};
}

// A line break inside a value would start a line of its own, even a section header.
std::string SingleLine(std::string_view value) {
  std::string line(value);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

IniLine NewLine(std::string text) {
  return IniLine{std::move(text), {}};
}

}  // namespace

bool IsValidIniName(std::string_view name) {
  if (name.empty() || text::Trim(name).size() != name.size()) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '=' || c == '[' || c == ';' || c == '\r' || c == '\n';
  });
}

IniDocument::IniDocument(std::vector<IniLine> lines) : lines_(std::move(lines)) {}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const IniLine& line : lines_) {
    if (std::optional<std::string> name = SectionName(line.Text)) {
      names.push_back(std::move(*name));
    }
  }
  return names;
}

std::optional<std::string> IniDocument::Value(std::string_view section,
                                              std::string_view key) const {
  const std::optional<Range> range = FindSection(section);
  if (!range) return std::nullopt;
  const std::optional<std::size_t> line = FindKey(*range, key);
  if (!line) return std::nullopt;
  // FindKey only returns lines that ParseKeyLine accepts, so this optional always holds a key
  // line.
  return ParseKeyLine(lines_[*line].Text)->Value;
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  const std::string single = SingleLine(value);
  const std::optional<Range> range = FindSection(section);
  if (!range) {
    // The new section is set off by one blank line unless the file is empty or already ends in a
    // blank line.
    if (!lines_.empty() && !text::Trim(lines_.back().Text).empty()) lines_.push_back(NewLine({}));
    lines_.push_back(NewLine("[" + std::string(section) + "]"));
    lines_.push_back(NewLine(std::string(key) + "=" + single));
    return true;
  }
  if (const std::optional<std::size_t> line = FindKey(*range, key)) {
    // The key keeps its spelling from the file; only the single is replaced.
    std::string replaced = ParseKeyLine(lines_[*line].Text)->Key + "=" + single;
    // An unchanged line gives false and keeps its bytes; "Key = v" is still rewritten as "Key=v".
    if (replaced == lines_[*line].Text) return false;
    lines_[*line] = NewLine(std::move(replaced));
    return true;
  }
  // Right after the header when the section has no key, else after its last key line, so trailing
  // comments and blanks stay below: header at 3, keys at 4 and 6, a blank at 7, insertAt is 7.
  std::size_t insertAt = range->Header + 1;
  for (std::size_t i = range->Header + 1; i < range->End; ++i) {
    if (ParseKeyLine(lines_[i].Text)) insertAt = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                NewLine(std::string(key) + "=" + single));
  return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  const std::optional<Range> range = FindSection(section);
  const std::optional<std::size_t> line = range ? FindKey(*range, key) : std::nullopt;
  if (!line) return false;
  // Only the first match goes; a duplicate below it is then the one found.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*line));
  return true;
}

bool IniDocument::EraseSection(std::string_view section) {
  const std::optional<Range> range = FindSection(section);
  if (!range) return false;
  // Only the first section of that name goes, with its comments and blank lines.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->Header),
               lines_.begin() + static_cast<std::ptrdiff_t>(range->End));
  return true;
}

std::optional<IniDocument::Range> IniDocument::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::optional<std::string> name = SectionName(lines_[i].Text);
    if (!name || !text::SameText(*name, section)) continue;
    std::size_t end = i + 1;
    // Comments and blank lines before the next header belong to this section.
    while (end < lines_.size() && !SectionName(lines_[end].Text))
      ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> IniDocument::FindKey(const Range& range, std::string_view key) const {
  for (std::size_t i = range.Header + 1; i < range.End; ++i) {
    const std::optional<KeyLine> line = ParseKeyLine(lines_[i].Text);
    if (line && text::SameText(line->Key, key)) return i;
  }
  return std::nullopt;
}

}  // namespace config
