/*
 * Reads the update server's JSON replies. ParseJson never throws: bad or too deeply nested text
 * comes back as a discarded value. The Require functions turn a reply of the wrong shape into a
 * ReplyError that names the operation and the problem. FailureReason draws a one-line reason for
 * the operator out of a failing body, using the same parser.
 */
#include "api/JsonReply.h"

#include <algorithm>

#include "text/Text.h"

namespace api {
namespace {

// Every typed read reports through here, so all shape errors share one form: the operation's name
// in parentheses, then the problem.
[[noreturn]] void Fail(std::string_view what, const std::string& problem) {
  throw ReplyError("Resposta inválida do servidor (" + std::string(what) + "): " + problem);
}

// Whether the brackets of text, outside strings, nest deeper than kMaxJsonDepth. For valid
// JSON that is its depth; any other text does not parse anyway.
bool TooDeep(std::string_view text) {
  // Counts open brackets minus closed ones; "[[1]]" reaches depth 2.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // A backslash skips the character after it, so an escaped quote does not end the string, and
      // brackets inside strings are never counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Returns at the first level past the limit, so the rest of a deep text is not scanned.
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

bool IsControl(char32_t c) {
  // C0 controls, DEL and the C1 range 0x80 to 0x9F.
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// text on one line, trimmed and cut to kMaxReasonLength characters.
std::string OneLine(std::string_view text) {
  constexpr std::u32string_view kCut = U"...";
  std::u32string line;
  // Works on decoded code points so that the cut below never splits a multi-byte UTF-8 character.
  for (const char32_t c : text::DecodeUtf8(text)) {
    const bool blank = c == U' ' || IsControl(c);
    // Leading blanks are dropped and each run of blanks or control characters becomes one space:
    // "a\r\n  b" gives "a b".
    if (blank && (line.empty() || line.back() == U' ')) continue;
    line.push_back(blank ? U' ' : c);
  }
  if (!line.empty() && line.back() == U' ') line.pop_back();
  if (line.size() > kMaxReasonLength) {
    // A 250-character line is cut to 197, loses any trailing blanks, then gets "...", so it never
    // exceeds 200.
    line.resize(kMaxReasonLength - kCut.size());
    while (!line.empty() && line.back() == U' ')
      line.pop_back();
    line += kCut;
  }
  return text::EncodeUtf8(line);
}

}  // namespace

std::string FailureReason(std::string_view body) {
  const std::string trimmed = text::Trim(body);
  // Only bytes below 0x20 other than tab, CR and LF, and DEL, count as binary; bytes from 0x80 up
  // are left for the UTF-8 decoding.
  const bool binary = std::any_of(trimmed.begin(), trimmed.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F;
  });
  if (trimmed.empty() || binary) return {};
  const nlohmann::json value = ParseJson(trimmed);
  if (value.is_object()) {
    const auto mensagem = value.find("mensagem");
    // A missing, null, object or array member gives no reason; a number or boolean gives its
    // written form.
    if (mensagem == value.end() || !mensagem->is_primitive() || mensagem->is_null()) return {};
    return OneLine(TextOf(*mensagem));
  }
  // Other JSON, JSON cut short, markup.
  if (std::string_view("<{[").find(trimmed.front()) != std::string_view::npos) return {};
  return OneLine(trimmed);
}

nlohmann::json ParseJson(std::string_view text) {
  // Copying and writing out a value recurse once per level: a deep reply would overflow the
  // stack, so it is refused before it is built.
  if (TooDeep(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  // With exceptions off, the parser returns a discarded value for malformed input instead of
  // throwing.
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

std::string TextOf(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

std::string MemberText(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  // A member present as null gives "null", not empty.
  return it == object.end() ? std::string() : TextOf(*it);
}

const nlohmann::json& RequireObject(const nlohmann::json& value, std::string_view what) {
  if (value.is_discarded()) Fail(what, "o conteúdo não é JSON");
  if (!value.is_object()) Fail(what, "era esperado um objeto JSON");
  return value;
}

const nlohmann::json& RequireArray(const nlohmann::json& value, std::string_view what) {
  if (value.is_discarded()) Fail(what, "o conteúdo não é JSON");
  if (!value.is_array()) Fail(what, "era esperada uma lista JSON");
  return value;
}

const nlohmann::json& RequireMember(const nlohmann::json& object, const char* name,
                                    std::string_view what) {
  // Also rejects a discarded value, so a reply that is not JSON fails here before the member is
  // looked up.
  RequireObject(object, what);
  const auto it = object.find(name);
  if (it == object.end()) Fail(what, std::string("falta o membro \"") + name + "\"");
  return *it;
}

std::string RequireText(const nlohmann::json& object, const char* name, std::string_view what) {
  const nlohmann::json& member = RequireMember(object, name, what);
  // Numbers and booleans pass and come back in their written form.
  if (member.is_object() || member.is_array() || member.is_null()) {
    Fail(what, std::string("o membro \"") + name + "\" não é um texto");
  }
  return TextOf(member);
}

bool RequireBoolean(const nlohmann::json& object, const char* name, std::string_view what) {
  const nlohmann::json& member = RequireMember(object, name, what);
  if (!member.is_boolean()) Fail(what, std::string("o membro \"") + name + "\" não é lógico");
  return member.get<bool>();
}

}  // namespace api
