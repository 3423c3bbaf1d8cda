#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace api {

// A 200 reply that does not have the shape the operation reads. Callers treat it as a failed
// server step.
class ReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Arrays and objects nested deeper than this make a reply unreadable.
constexpr int kMaxJsonDepth = 256;

// Parses UTF-8 text; a text that is not valid JSON, or nests deeper than kMaxJsonDepth, gives
// a discarded value, nothing is raised.
nlohmann::json ParseJson(std::string_view text);

// The text of a value: a string as it is, a number or literal as written, "null" for null.
std::string TextOf(const nlohmann::json& value);

// The text of an object's member; empty when the member is missing.
std::string MemberText(const nlohmann::json& object, const char* name);

// The longest reason FailureReason gives, in characters, "..." included.
constexpr std::size_t kMaxReasonLength = 200;

// What the UTF-8 body of a failing reply tells the operator: the text of the member "mensagem"
// of a JSON object, or else a plain text; on one line (line breaks and other control
// characters become blanks, runs of blanks one), trimmed, and cut to kMaxReasonLength with
// "...". Empty for anything else: other JSON, markup (a text that starts with "<"), binary
// data (control characters other than tabs and line breaks).
std::string FailureReason(std::string_view body);

// Typed reads: raise ReplyError when the value is not what is read.
const nlohmann::json& RequireObject(const nlohmann::json& value, std::string_view what);
const nlohmann::json& RequireArray(const nlohmann::json& value, std::string_view what);
const nlohmann::json& RequireMember(const nlohmann::json& object, const char* name,
                                    std::string_view what);
std::string RequireText(const nlohmann::json& object, const char* name, std::string_view what);
bool RequireBoolean(const nlohmann::json& object, const char* name, std::string_view what);

}  // namespace api
