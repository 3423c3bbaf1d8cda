#include "files/ResumableDownload.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/SystemPaths.h"
#include "text/Text.h"

namespace files {
namespace {

// Hands the body to the part, and tells begun about every reply head that the part takes.
class WatchedPart final : public api::BodySink {
 public:
  WatchedPart(PartialDownload& part, std::function<void(const api::WorkEvent&)> begun)
      : part_(part), begun_(std::move(begun)) {}
  bool Begin(const api::WorkEvent& reply) override {
    if (!part_.Begin(reply)) return false;
    begun_(reply);
    return true;
  }
  bool Write(std::string_view bytes) override { return part_.Write(bytes); }
  std::string Error() const override { return part_.Error(); }

 private:
  PartialDownload& part_;
  std::function<void(const api::WorkEvent&)> begun_;
};

// What arrived is kept for the next run unless the server refused the file for good or the
// part could not be written.
bool PartWorthKeeping(const api::HttpReply& reply) {
  if (reply.statusReceived) return api::MayPassOnRetry(reply);
  return reply.breakdown != api::Breakdown::Local;
}

}  // namespace

std::chrono::milliseconds RetryBase() {
  int millis = 1000;
  const std::string setting = platform::Environment("ATUALIZADOR_RETRY_BASE_MS");
  int parsed = 0;
  if (!setting.empty() && text::ParseInt32(setting, parsed) && parsed >= 0) millis = parsed;
  return std::chrono::milliseconds(millis);
}

std::chrono::milliseconds RetryWait(int retry, const api::HttpReply& reply,
                                    std::chrono::milliseconds base) {
  if (reply.retryAfter) {
    const std::int64_t seconds = std::min<std::int64_t>(reply.retryAfter->count(), kMaxRetryAfter);
    return base * seconds;
  }
  std::chrono::milliseconds wait = base;
  for (int i = 0; i < retry; ++i)
    wait *= 4;
  return wait;
}

ResumableDownload::ResumableDownload(session::RunContext& context, std::string target,
                                     std::string label)
    : context_(context), target_(std::move(target)), label_(std::move(label)) {}

FetchResult ResumableDownload::Fetch(api::UpdateServerClient& api, const std::string& file) {
  return Run(api.FidHTTP(), file,
             [&api, &file](const api::ResumeFrom* resume, api::BodySink& sink) {
               return api.Download(file, sink, resume);
             });
}

FetchResult ResumableDownload::Fetch(api::HttpSession& http, const std::string& url) {
  return Run(http, url, [&http, &url](const api::ResumeFrom* resume, api::BodySink& sink) {
    return http.Get(url, &sink, resume);
  });
}

void ResumableDownload::AnnounceRetry() {
  context_.Status("Tentando novamente o download de " + label_);
}

FetchResult ResumableDownload::Run(api::HttpSession& http, const std::string& source,
                                   const Attempt& attempt) {
  partial_.emplace(context_.Files(), target_, source);
  shortfall_.clear();
  std::optional<api::ResumeFrom> resume = partial_->ResumePoint();
  bool restarted = false;
  int retry = 0;
  // Every try after the first says so once: as going on from the bytes kept when the server
  // sends the rest of them, as trying again otherwise. A first try says it only when it goes
  // on from what an earlier run kept.
  bool announced = false;
  WatchedPart sink(*partial_, [&](const api::WorkEvent& reply) {
    if (announced) return;
    if (reply.status == 206) {
      context_.Status("Retomando o download de " + label_ + " a partir de " +
                      std::to_string(reply.rangeFirst) + " bytes");
    } else if (retry > 0) {
      AnnounceRetry();
    }
    announced = true;
  });
  for (;;) {
    const api::HttpReply reply = attempt(resume ? &*resume : nullptr, sink);
    const bool taken = !reply.failed && (reply.status == 200 || (reply.status == 206 && resume));
    if (taken) {
      const std::int64_t length = partial_->AnnouncedLength();
      if (length < 0 || partial_->Size() == length) return FetchResult::Complete;
      shortfall_ = "O arquivo " + label_ + " chegou com " + std::to_string(partial_->Size()) +
                   " de " + std::to_string(length) + " bytes anunciados";
      partial_->Discard();
      return FetchResult::Incomplete;
    }
    // A kept part the server no longer continues: once more from zero, at once, in this try.
    const bool partRefused =
        resume && (partial_->RefusedPart() || (reply.statusReceived && reply.status == 416));
    if (partRefused && !restarted) {
      restarted = true;
      partial_->Discard();
      resume.reset();
      continue;
    }
    if (retry > 0 && !announced) AnnounceRetry();
    if (!api::MayPassOnRetry(reply) || http.Canceled() || retry == kRetries) {
      if (PartWorthKeeping(reply) && partial_->ResumePoint()) partial_->Keep();
      return FetchResult::Refused;
    }
    resume = partial_->ResumePoint();
    if (!resume) partial_->Discard();
    if (!http.Pause(RetryWait(retry, reply, RetryBase()))) {
      if (resume) partial_->Keep();
      return FetchResult::Refused;
    }
    ++retry;
    announced = false;
  }
}

void ResumableDownload::Commit(unsigned mode) {
  if (!partial_) throw std::runtime_error("Falha ao gravar \"" + target_ + "\": nada baixado");
  partial_->Commit(mode);
}

}  // namespace files
