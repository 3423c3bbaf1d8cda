#include "files/ResumableDownload.h"

#include <stdexcept>

#include "platform/SystemPaths.h"
#include "text/Text.h"

namespace files {

std::chrono::milliseconds RetryBase() {
  int millis = 1000;
  const std::string setting = platform::Environment("ATUALIZADOR_RETRY_BASE_MS");
  int parsed = 0;
  if (!setting.empty() && text::ParseInt32(setting, parsed) && parsed >= 0) millis = parsed;
  return std::chrono::milliseconds(millis);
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
    return http.Get(url, &sink, false, resume);
  });
}

void ResumableDownload::AnnounceResumption(std::int64_t from) {
  context_.Status("Retomando o download de " + label_ + " a partir de " + std::to_string(from) +
                  " bytes");
}

FetchResult ResumableDownload::Run(api::HttpSession& http, const std::string& source,
                                   const Attempt& attempt) {
  partial_.emplace(context_.Files(), target_, source);
  shortfall_.clear();
  std::optional<api::ResumeFrom> resume = partial_->ResumePoint();
  if (resume) AnnounceResumption(resume->offset);
  bool restarted = false;
  std::chrono::milliseconds wait = RetryBase();
  for (int retry = 0;;) {
    const api::HttpReply reply = attempt(resume ? &*resume : nullptr, *partial_);
    const bool taken = !reply.failed && (reply.status == 200 || (reply.status == 206 && resume));
    if (taken) {
      const std::int64_t length = partial_->AnnouncedLength();
      if (length < 0 || partial_->Size() == length) return FetchResult::Complete;
      shortfall_ = "O arquivo " + label_ + " chegou com " + std::to_string(partial_->Size()) +
                   " de " + std::to_string(length) + " bytes anunciados";
      partial_->Discard();
      return FetchResult::Incomplete;
    }
    // A kept part the server no longer continues: once more from zero, at once.
    const bool partRefused =
        resume && (partial_->RefusedPart() || (reply.statusReceived && reply.status == 416));
    if (partRefused && !restarted) {
      restarted = true;
      partial_->Discard();
      resume.reset();
      continue;
    }
    if (!reply.interrupted || http.Canceled() || retry == kRetries) {
      // A cut or a stop leaves the part for the next run; a refusal does not.
      if ((reply.interrupted || http.Canceled()) && partial_->ResumePoint()) partial_->Keep();
      return FetchResult::Refused;
    }
    resume = partial_->ResumePoint();
    if (!resume) partial_->Discard();
    AnnounceResumption(resume ? resume->offset : 0);
    if (!http.Pause(wait)) {
      if (resume) partial_->Keep();
      return FetchResult::Refused;
    }
    wait *= 4;
    ++retry;
  }
}

void ResumableDownload::Commit(unsigned mode) {
  if (!partial_) throw std::runtime_error("Falha ao gravar \"" + target_ + "\": nada baixado");
  partial_->Commit(mode);
}

}  // namespace files
