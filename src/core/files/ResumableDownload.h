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

// A download into an installation file that survives a broken connection. A transfer cut by
// the network is tried again up to three times, after 1, 4 and 16 seconds
// (ATUALIZADOR_RETRY_BASE_MS replaces the second; the operator's stop ends the wait at once),
// each try asking only for the bytes still missing. What a cut or a stop leaves is kept for
// the next run (see PartialDownload); a part the server no longer serves the same way is
// dropped and the body fetched again from the start.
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
  void AnnounceResumption(std::int64_t from);

  session::RunContext& context_;
  std::string target_;
  std::string label_;
  std::optional<PartialDownload> partial_;
  std::string shortfall_;
};

// The waits before the three tries after the first.
inline constexpr int kRetries = 3;
// The first wait; each next one is four times longer.
std::chrono::milliseconds RetryBase();

}  // namespace files
