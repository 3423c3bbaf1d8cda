/*
 * Builds an HttpReply from the head lines and body chunks that the connection hands over during
 * one GET, following redirections. HeadLine starts afresh on every status line, so only the last
 * reply's head counts. At the blank line that ends a head, it lets the sink refuse the body. Body
 * sends bytes to the sink, keeps a 2xx body in memory, or keeps up to 64 KiB of a 4xx or 5xx body
 * for its reason, and reports the count through the session's onWork. When the transfer ends, the
 * connection calls Complete or Broken. RetryAfterOf, RequestHeaders and ReadExtraCa serve the
 * session.
 */
#include "api/HttpTransfer.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "api/JsonReply.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "text/Text.h"

namespace api {
namespace {

// Header names arrive in any letter case, so prefixes are compared with text::SameText.
bool StartsWithNoCase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && text::SameText(line.substr(0, prefix.size()), prefix);
}

// A whole non-negative decimal number; -1 for anything else.
std::int64_t WholeNumber(std::string_view digits) {
  std::int64_t number = -1;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // A sign, blanks, trailing characters, an empty text or an overflow all give -1: "12a" and "-5"
  // both give -1.
  return ec == std::errc() && ptr == digits.data() + digits.size() && number >= 0 ? number : -1;
}

// "bytes FIRST-LAST/COMPLETE", or "bytes */COMPLETE" in a refusal.
void ReadContentRange(std::string_view value, WorkEvent& work) {
  constexpr std::string_view kUnit = "bytes ";
  const auto slash = value.find('/');
  if (!StartsWithNoCase(value, kUnit) || slash == std::string_view::npos) return;
  work.completeLength = WholeNumber(value.substr(slash + 1));
  const std::string_view range = value.substr(kUnit.size(), slash - kUnit.size());
  const auto dash = range.find('-');
  if (dash == std::string_view::npos) return;
  work.rangeFirst = WholeNumber(range.substr(0, dash));
  work.rangeLast = WholeNumber(range.substr(dash + 1));
}

// The start of a failing reply's body that is read for its reason; a reason is short, and
// a larger body is no message for the operator.
constexpr std::size_t kReasonBodyLimit = 64 * 1024;

bool Failing(int status) {
  return status >= 400 && status < 600;
}

// An IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT", the form of every date a server sends now.
std::optional<std::chrono::system_clock::time_point> HttpDate(std::string_view text) {
  // The weekday is checked only for its place, not against the date; second 60 is allowed for a
  // leap second.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The index found gives the month: "Nov" is at index 10, so month 11.
  const auto month = std::find(kMonths.begin(), kMonths.end(), text.substr(8, 3));
  const std::int64_t day = WholeNumber(text.substr(5, 2));
  const std::int64_t year = WholeNumber(text.substr(12, 4));
  const std::int64_t hour = WholeNumber(text.substr(17, 2));
  const std::int64_t minute = WholeNumber(text.substr(20, 2));
  const std::int64_t second = WholeNumber(text.substr(23, 2));
  if (month == kMonths.end() || day < 0 || year < 0 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{
      std::chrono::year(static_cast<int>(year)),
      std::chrono::month(static_cast<unsigned>(month - kMonths.begin() + 1)),
      std::chrono::day(static_cast<unsigned>(day))};
  // Rejects days the month does not have, such as 31 Feb.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
}

}  // namespace

// Takes either a count of seconds ("120" gives 120 s) or a date. A date is measured against the
// reply's own Date header when that reads, so the two hosts' clocks need not agree, and otherwise
// against now. A target at 08:50:37 in a reply dated 08:49:37 gives 60 s; a date already past
// gives 0.
std::optional<std::chrono::seconds> RetryAfterOf(std::string_view value, std::string_view date,
                                                 std::chrono::system_clock::time_point now) {
  const std::string trimmed = text::Trim(value);
  const std::int64_t seconds = WholeNumber(trimmed);
  if (seconds >= 0) return std::chrono::seconds(seconds);
  const auto until = HttpDate(trimmed);
  if (!until) return std::nullopt;
  const auto sent = HttpDate(text::Trim(date));
  const auto wait = std::chrono::duration_cast<std::chrono::seconds>(*until - (sent ? *sent : now));
  return std::max(wait, std::chrono::seconds(0));
}

HttpTransfer::HttpTransfer(HttpSession& session, BodySink* sink, bool partialAsked)
    : session_(session), sink_(sink), partialAsked_(partialAsked) {}

bool HttpTransfer::SinkTakes() const {
  // A 206 goes to the sink only when a resume asked for it; an unasked 206 is kept in memory as
  // any other 2xx.
  return sink_ && (work_.status == 200 || (work_.status == 206 && partialAsked_));
}

bool HttpTransfer::HeadLine(std::string_view line) {
  if (StartsWithNoCase(line, "HTTP/")) {
    statusLine_ = text::Trim(line);
    // A new status line, from a redirection or an interim reply, drops every header value of the
    // previous head.
    work_ = WorkEvent{};
    retryAfter_.clear();
    date_.clear();
    const auto blank = statusLine_.find(' ');
    if (blank != std::string::npos) {
      const char* first = statusLine_.data() + blank + 1;
      // "HTTP/1.1 404 Not Found" reads 404, stopping at the next blank; an unreadable code leaves
      // status 0.
      std::from_chars(first, statusLine_.data() + statusLine_.size(), work_.status);
    }
  } else if (StartsWithNoCase(line, "Transfer-Encoding:")) {
    work_.transferEncoding = text::Trim(line.substr(18));
  } else if (StartsWithNoCase(line, "Content-Length:")) {
    work_.contentLength = WholeNumber(text::Trim(line.substr(15)));
  } else if (StartsWithNoCase(line, "Content-Range:")) {
    ReadContentRange(text::Trim(line.substr(14)), work_);
  } else if (StartsWithNoCase(line, "ETag:")) {
    work_.etag = text::Trim(line.substr(5));
  } else if (StartsWithNoCase(line, "Last-Modified:")) {
    work_.lastModified = text::Trim(line.substr(14));
  } else if (StartsWithNoCase(line, "Retry-After:")) {
    retryAfter_ = text::Trim(line.substr(12));
  } else if (StartsWithNoCase(line, "Date:")) {
    date_ = text::Trim(line.substr(5));
  } else if (text::Trim(line).empty() && SinkTakes() && !sink_->Begin(work_)) {
    sinkError_ = sink_->Error();
    return false;
  }
  return true;
}

bool HttpTransfer::Body(std::string_view bytes) {
  const int status = work_.status;
  if (SinkTakes()) {
    if (!sink_->Write(bytes)) {
      sinkError_ = sink_->Error();
      return false;
    }
  } else if (status >= 200 && status < 300) {
    body_.append(bytes);
  } else if (Failing(status) && body_.size() < kReasonBodyLimit) {
    body_.append(bytes.substr(0, kReasonBodyLimit - body_.size()));
  }
  // The count includes bytes that were dropped, so progress follows the whole body received.
  work_.workCount += static_cast<std::int64_t>(bytes.size());
  if (session_.onWork) session_.onWork(work_);
  return true;
}

HttpReply HttpTransfer::Complete(bool redirectNotFollowed) {
  HttpReply reply;
  reply.statusReceived = true;
  reply.status = work_.status;
  reply.statusLine = statusLine_;
  // Anything outside 2xx fails, such as a 304, with its status line as the failure text.
  reply.failed = redirectNotFollowed || reply.status < 200 || reply.status >= 300;
  if (reply.failed) reply.failure = statusLine_;
  if (Failing(reply.status)) {
    // Read as the server's other texts are, in the system's code page.
    reply.reason = FailureReason(platform::FromLocale(body_));
  } else {
    reply.body = std::move(body_);
  }
  if (!retryAfter_.empty()) {
    // Only a Retry-After in the last head counts, since every status line clears the previous one.
    reply.retryAfter = RetryAfterOf(retryAfter_, date_, std::chrono::system_clock::now());
  }
  return reply;
}

HttpReply HttpTransfer::Broken(Breakdown breakdown, const std::string& reason,
                               std::chrono::seconds stallTimeout) {
  // A body cut short is never taken for the whole file.
  HttpReply reply;
  // A cut-off 2xx body is handed over, but in a failed reply.
  if (work_.status >= 200 && work_.status < 300) reply.body = std::move(body_);
  reply.failed = true;
  // The flags come first because aborting from a callback leaves only a library code that cannot
  // tell cancel, stall or a refusing sink apart.
  if (canceled_) {
    reply.breakdown = Breakdown::Canceled;
    reply.failure = kCanceledTransfer;
  } else if (stalled_) {
    reply.breakdown = Breakdown::TimedOut;
    reply.failure =
        "Nenhum dado recebido do servidor em " + std::to_string(stallTimeout.count()) + " segundos";
  } else if (!sinkError_.empty()) {
    reply.breakdown = Breakdown::Local;
    reply.failure = sinkError_;
  } else {
    reply.breakdown = breakdown;
    reply.failure = reason;
  }
  return reply;
}

std::vector<std::string> RequestHeaders(const ResumeFrom* resume) {
  // The update server expects the first three on every request, plain GETs included; the
  // Basic authorization is that of an empty user and password.
  std::vector<std::string> lines = {"Content-Type: application/json", "Content-Encoding: utf-8",
                                    "Authorization: Basic Og=="};
  if (resume) {
    // With offset 5000, the lines are "Range: bytes=5000-" and the If-Range validator; a server
    // whose version changed sends a 200 with the whole body, which is why the sink also takes 200.
    lines.push_back("Range: bytes=" + std::to_string(resume->offset) + "-");
    lines.push_back("If-Range: " + resume->validator);
  }
  return lines;
}

std::optional<std::string> ReadExtraCa(const std::string& file, std::string& failure) {
  std::error_code error;
  std::optional<std::string> pem =
      platform::ReadWholeFile(platform::FileSystem::Default(), file, error);
  // failure is written only when the file cannot be read; Get then returns a failed reply with
  // Breakdown::Local without sending anything.
  if (!pem) {
    failure = "Não foi possível ler o arquivo de autoridades certificadoras \"" + file +
              "\": " + platform::Reason(error);
  }
  return pem;
}

}  // namespace api
