#include "api/HttpTransfer.h"

#include <charconv>

#include "platform/FileSystem.h"
#include "text/Text.h"

namespace api {
namespace {

bool StartsWithNoCase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && text::SameText(line.substr(0, prefix.size()), prefix);
}

// A whole non-negative decimal number; -1 for anything else.
std::int64_t WholeNumber(std::string_view digits) {
  std::int64_t number = -1;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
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

}  // namespace

HttpTransfer::HttpTransfer(HttpSession& session, BodySink* sink, bool keepErrorBody,
                           bool partialAsked)
    : session_(session), sink_(sink), keepErrorBody_(keepErrorBody), partialAsked_(partialAsked) {}

bool HttpTransfer::SinkTakes() const {
  return sink_ && (work_.status == 200 || (work_.status == 206 && partialAsked_));
}

bool HttpTransfer::HeadLine(std::string_view line) {
  if (StartsWithNoCase(line, "HTTP/")) {
    statusLine_ = text::Trim(line);
    work_ = WorkEvent{};
    const auto blank = statusLine_.find(' ');
    if (blank != std::string::npos) {
      const char* first = statusLine_.data() + blank + 1;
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
  } else if ((status >= 200 && status < 300) || keepErrorBody_) {
    body_.append(bytes);
  }
  work_.workCount += static_cast<std::int64_t>(bytes.size());
  if (session_.onWork) session_.onWork(work_);
  return true;
}

HttpReply HttpTransfer::Complete(bool redirectNotFollowed) {
  HttpReply reply;
  reply.body = std::move(body_);
  reply.statusReceived = true;
  reply.status = work_.status;
  reply.statusLine = statusLine_;
  reply.failed = redirectNotFollowed || reply.status < 200 || reply.status >= 300;
  if (reply.failed) reply.failure = statusLine_;
  return reply;
}

HttpReply HttpTransfer::Broken(bool interrupted, const std::string& reason,
                               std::chrono::seconds stallTimeout) {
  // A body cut short is never taken for the whole file.
  HttpReply reply;
  reply.body = std::move(body_);
  reply.failed = true;
  if (canceled_) {
    reply.failure = kCanceledTransfer;
  } else if (stalled_) {
    reply.interrupted = true;
    reply.failure =
        "Nenhum dado recebido do servidor em " + std::to_string(stallTimeout.count()) + " segundos";
  } else if (!sinkError_.empty()) {
    reply.failure = sinkError_;
  } else {
    reply.interrupted = interrupted;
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
    lines.push_back("Range: bytes=" + std::to_string(resume->offset) + "-");
    lines.push_back("If-Range: " + resume->validator);
  }
  return lines;
}

std::optional<std::string> ReadExtraCa(const std::string& file, std::string& failure) {
  std::error_code error;
  std::optional<std::string> pem =
      platform::ReadWholeFile(platform::FileSystem::Default(), file, error);
  if (!pem) {
    failure = "Não foi possível ler o arquivo de autoridades certificadoras \"" + file +
              "\": " + platform::Reason(error);
  }
  return pem;
}

}  // namespace api
