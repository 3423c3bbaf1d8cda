#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "api/BodySink.h"

namespace api {

class HttpTransfer;

// The failure of a transfer ended by Cancel.
inline constexpr const char* kCanceledTransfer = "Transferência interrompida pelo operador";

// The reply being read, as the connection reports it: its head and the body bytes so far.
struct WorkEvent {
  int status = 0;                   // status code of the current reply
  std::string transferEncoding;     // its Transfer-Encoding header, as sent
  std::int64_t contentLength = -1;  // its Content-Length, -1 when not sent
  std::int64_t workCount = 0;       // body bytes read so far
  // What names this version of the body, for asking for the rest of it later.
  std::string etag;
  std::string lastModified;
  // The Content-Range of a partial reply: first and last byte sent and the complete length;
  // -1 where it was not sent or could not be read.
  std::int64_t rangeFirst = -1;
  std::int64_t rangeLast = -1;
  std::int64_t completeLength = -1;
};

// Asks only for the body from offset on, provided it is still the version that validator (an
// ETag or a Last-Modified date of an earlier reply) named; otherwise the server sends it whole.
struct ResumeFrom {
  std::int64_t offset = 0;
  std::string validator;
};

// How a request ended that brought no complete reply.
enum class Breakdown {
  None,          // a complete reply arrived; its status may still fail
  NoConnection,  // the server was not reached: unknown name, refused connection, TLS refused
  TimedOut,      // no byte moved for the stall time, while connecting or later
  Cut,           // the connection broke off after the request went out
  Canceled,      // Cancel
  Local,         // refused on this side: the sink, the authorities file
};

// The outcome of one GET.
struct HttpReply {
  bool statusReceived = false;  // a status line arrived and the transfer completed
  int status = -1;
  std::string statusLine;  // as received, without its line break
  bool failed = false;     // no complete reply, or a status that is no success
  Breakdown breakdown = Breakdown::None;
  std::string failure;  // what went wrong, for the operator
  // What the body of a 4xx or 5xx reply says, for the operator: the text of a JSON
  // "mensagem" or a short plain text (see FailureReason); empty when it says nothing readable.
  std::string reason;
  // How long the server asks the client to wait before another try (Retry-After).
  std::optional<std::chrono::seconds> retryAfter;
  std::string body;  // the body of a 2xx reply when it was not handed to a sink
};

// Whether another try may get what this one did not, as curl's --retry judges it: a time-out,
// a transfer cut after it started, or a status that tells of a passing state (408, 429, 500,
// 502, 503, 504). An unknown name, a refused connection, a refused certificate and every
// other status would only fail again.
bool MayPassOnRetry(const HttpReply& reply);

struct HttpSettings {
  // Extra certificate authorities (PEM file) trusted besides the system's.
  std::string extraCaFile;
  // A transfer that moves no byte for this long fails like a dropped connection.
  std::chrono::seconds stallTimeout{120};
  // Redirections followed in a row; the next one's reply counts as the reply.
  long maxRedirects = 14;
};

// One HTTP(S) client connection, reused from one request to the next: HTTP/1.1, TLS 1.2 or
// newer with the server's certificate verified, the update server's headers on every request.
// libcurl carries it, or WinHTTP on Windows.
class HttpSession {
 public:
  explicit HttpSession(HttpSettings settings);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // GETs an already encoded URL. The body of a 200 reply, and of a 206 when resume asked for
  // part of it, goes to sink when given; the body of a 2xx reply is kept in the reply
  // otherwise, and that of a 4xx or 5xx one gives its reason.
  HttpReply Get(const std::string& url, BodySink* sink, const ResumeFrom* resume = nullptr);

  // Called while a reply's body arrives.
  std::function<void(const WorkEvent&)> onWork;

  // From any thread: the transfer under way, and every later one until ResetCancel, ends at
  // once as a failed request.
  void Cancel();
  void ResetCancel() { canceled_ = false; }
  bool Canceled() const { return canceled_; }
  // Waits for duration, or less when Cancel comes; false when canceled.
  bool Pause(std::chrono::milliseconds duration);

 private:
  // What the library of this system does: one GET, its redirections followed.
  HttpReply Perform(const std::string& url, const std::string& extraCa, const ResumeFrom* resume,
                    HttpTransfer& transfer);
  // From Cancel, on the caller's thread: makes a call of the library blocked in the transfer
  // under way return.
  void InterruptTransfer();

  HttpSettings settings_;
  std::atomic<bool> canceled_{false};
  std::mutex pauseLock_;
  std::condition_variable pauseWake_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace api
