#include "api/HttpSession.h"

#include "api/HttpTransfer.h"

// The part of the connection that does not depend on the HTTP library: cancelling, pausing and
// what every request checks before it goes out.
namespace api {

void HttpSession::Cancel() {
  {
    // Under the pause's lock, so that a pause about to wait sees the request.
    const std::lock_guard lock(pauseLock_);
    canceled_ = true;
  }
  pauseWake_.notify_all();
  InterruptTransfer();
}

bool HttpSession::Pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(pauseLock_);
  return !pauseWake_.wait_for(lock, duration, [this] { return Canceled(); });
}

bool MayPassOnRetry(const HttpReply& reply) {
  switch (reply.breakdown) {
    case Breakdown::TimedOut:
    case Breakdown::Cut:
      return true;
    case Breakdown::None:
      break;
    default:
      return false;
  }
  switch (reply.status) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
      return true;
    default:
      return false;
  }
}

HttpReply HttpSession::Get(const std::string& url, BodySink* sink, const ResumeFrom* resume) {
  HttpReply refused;
  refused.failed = true;
  refused.breakdown = Breakdown::Local;
  std::string extraCa;
  if (!settings_.extraCaFile.empty()) {
    std::optional<std::string> pem = ReadExtraCa(settings_.extraCaFile, refused.failure);
    if (!pem) return refused;
    extraCa = std::move(*pem);
  }
  if (Canceled()) {
    refused.breakdown = Breakdown::Canceled;
    refused.failure = kCanceledTransfer;
    return refused;
  }
  HttpTransfer transfer(*this, sink, resume != nullptr);
  return Perform(url, extraCa, resume, transfer);
}

}  // namespace api
