#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/HttpSession.h"

namespace api {

// What one GET gathers while its replies arrive, whichever library carries them: the head of
// the current reply, its body handed to the sink or kept, and the reply it comes to.
class HttpTransfer {
 public:
  HttpTransfer(HttpSession& session, BodySink* sink, bool partialAsked);

  // One line of a reply's head, line break included or not. A status line starts a new reply
  // (after a redirection, or an interim one); the blank line ends the head. False when the sink
  // refuses the body whose head just ended; the transfer must stop then.
  bool HeadLine(std::string_view line);
  // Bytes of the current reply's body; false when the sink refuses them.
  bool Body(std::string_view bytes);
  const WorkEvent& Work() const { return work_; }

  // Why the transfer stopped short, when the connection did not say it itself.
  void MarkCanceled() { canceled_ = true; }
  void MarkStalled() { stalled_ = true; }

  // The current reply arrived whole. Its status decides, and the reply of a redirection that
  // was not followed any more counts as a failed request.
  HttpReply Complete(bool redirectNotFollowed);
  // No complete reply. Cancel, a stall and a refusing sink explain it before the connection's
  // own breakdown and reason.
  HttpReply Broken(Breakdown breakdown, const std::string& reason,
                   std::chrono::seconds stallTimeout);

 private:
  bool SinkTakes() const;

  HttpSession& session_;
  BodySink* sink_;
  bool partialAsked_;
  WorkEvent work_;
  std::string statusLine_;
  std::string retryAfter_;
  std::string date_;
  std::string body_;
  std::string sinkError_;
  bool canceled_ = false;
  bool stalled_ = false;
};

// The headers of every request to the update server, and those asking for the rest of a body.
std::vector<std::string> RequestHeaders(const ResumeFrom* resume);

// The wait a Retry-After value asks for: a number of seconds, or a date taken against the
// reply's Date (against now when the reply has none); nothing when it is neither.
std::optional<std::chrono::seconds> RetryAfterOf(std::string_view value, std::string_view date,
                                                 std::chrono::system_clock::time_point now);

// The extra authorities' PEM text; nullopt with failure set when the file cannot be read.
std::optional<std::string> ReadExtraCa(const std::string& file, std::string& failure);

}  // namespace api
