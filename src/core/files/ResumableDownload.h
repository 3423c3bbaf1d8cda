#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "api/HttpSession.h"
#include "api/UpdateServerClient.h"
#include "files/PartialDownload.h"
#include "session/RunContext.h"

namespace files {

// How a download ended.
enum class FetchResult {
  Complete,    // the whole body is there, of the announced length when there was one
  Refused,     // the request failed; the client's message says why
  Incomplete,  // the body ended at another length than announced; nothing was kept
};

// A download into an installation file that survives a broken connection. What may pass on a
// second try (see api::MayPassOnRetry: a time-out, a cut, a server busy for now) is tried again
// up to three times, after 1, 4 and 16 seconds or after the wait the server's Retry-After asks
// for, at most kMaxRetryAfter seconds (ATUALIZADOR_RETRY_BASE_MS replaces the second in
// both; the operator's stop ends the wait at once), each try asking only for the bytes still
// missing; an unknown name, a refused connection or certificate and any other status fail at
// once. What a cut or a stop leaves is kept for the next run (see PartialDownload); a part the
// server no longer serves the same way is dropped and the body fetched again from the start.
class ResumableDownload {
 public:
  // target: the installation file the body becomes; label names it in the status lines.
  ResumableDownload(session::RunContext& context, std::string target, std::string label);

  // The file file of the update server.
  FetchResult Fetch(api::UpdateServerClient& api, const std::string& file);
  // A plain address.
  FetchResult Fetch(api::HttpSession& http, const std::string& url);

  // The body so far and where it is, until Commit.
  std::int64_t Size() const { return partial_ ? partial_->Size() : 0; }
  std::string PartialPath() const { return partial_ ? partial_->Path() : std::string(); }
  // Why the result was Incomplete, for the operator.
  const std::string& Shortfall() const { return shortfall_; }
  // Makes a complete body durable with mode and renames it over the target; raises
  // std::runtime_error naming the target when that fails.
  void Commit(unsigned mode = 0644);

 private:
  using Attempt = std::function<api::HttpReply(const api::ResumeFrom*, api::BodySink&)>;
  FetchResult Run(api::HttpSession& http, const std::string& source, const Attempt& attempt);
  void AnnounceRetry();

  session::RunContext& context_;
  std::string target_;
  std::string label_;
  std::optional<PartialDownload> partial_;
  std::string shortfall_;
};

// The waits before the three tries after the first.
inline constexpr int kRetries = 3;
// The longest Retry-After taken, in seconds; a longer one is cut to it.
inline constexpr std::int64_t kMaxRetryAfter = 60;
// The first wait, and what a second of Retry-After stands for; each next wait is four times
// longer than the one before.
std::chrono::milliseconds RetryBase();
// The wait after the failed try number retry (0 for the first), whose reply is given.
std::chrono::milliseconds RetryWait(int retry, const api::HttpReply& reply,
                                    std::chrono::milliseconds base);

}  // namespace files
