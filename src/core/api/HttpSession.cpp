#include "api/HttpSession.h"

#include <curl/curl.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "text/Text.h"

namespace api {
namespace {

using SteadyClock = std::chrono::steady_clock;

// libcurl's process-wide set-up, made once before the first handle.
void EnsureCurlGlobal() {
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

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

// Failures of the connection itself, which a later try may not meet again.
bool IsInterruption(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct HttpSession::Impl {
  // What one request gathers while it runs.
  struct Transfer {
    BodySink* sink = nullptr;
    bool partialAsked = false;
    bool keepErrorBody = false;
    WorkEvent work;
    std::string statusLine;
    std::string body;
    std::string sinkError;
    bool stalled = false;
    bool canceled = false;
    SteadyClock::time_point lastActivity;
  };

  HttpSession& owner;
  HttpSettings settings;
  std::unique_ptr<CURL, CurlDeleter> curl;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Transfer transfer;

  Impl(HttpSession& o, HttpSettings s) : owner(o), settings(std::move(s)) {
    EnsureCurlGlobal();
    curl.reset(curl_easy_init());
    if (!curl) throw std::runtime_error("curl_easy_init falhou");
  }

  // The update server expects the first three on every request, plain GETs included; the
  // Basic authorization is that of an empty user and password.
  bool BuildHeaders(const ResumeFrom* resume) {
    std::vector<std::string> lines = {"Content-Type: application/json", "Content-Encoding: utf-8",
                                      "Authorization: Basic Og=="};
    if (resume) {
      lines.push_back("Range: bytes=" + std::to_string(resume->offset) + "-");
      lines.push_back("If-Range: " + resume->validator);
    }
    headers.reset();
    for (const std::string& line : lines) {
      curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
      if (!appended) return false;
      static_cast<void>(headers.release());
      headers.reset(appended);
    }
    return true;
  }

  bool SinkTakes(const Transfer& t) const {
    return t.sink && (t.work.status == 200 || (t.work.status == 206 && t.partialAsked));
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const std::string_view line(data, size * count);
    Transfer& t = self->transfer;
    t.lastActivity = SteadyClock::now();
    if (StartsWithNoCase(line, "HTTP/")) {
      // A new reply (after a redirect, or an interim one): its own status and headers.
      t.statusLine = text::Trim(line);
      t.work = WorkEvent{};
      const auto blank = t.statusLine.find(' ');
      if (blank != std::string::npos) {
        const char* first = t.statusLine.data() + blank + 1;
        std::from_chars(first, t.statusLine.data() + t.statusLine.size(), t.work.status);
      }
    } else if (StartsWithNoCase(line, "Transfer-Encoding:")) {
      t.work.transferEncoding = text::Trim(line.substr(18));
    } else if (StartsWithNoCase(line, "Content-Length:")) {
      t.work.contentLength = WholeNumber(text::Trim(line.substr(15)));
    } else if (StartsWithNoCase(line, "Content-Range:")) {
      ReadContentRange(text::Trim(line.substr(14)), t.work);
    } else if (StartsWithNoCase(line, "ETag:")) {
      t.work.etag = text::Trim(line.substr(5));
    } else if (StartsWithNoCase(line, "Last-Modified:")) {
      t.work.lastModified = text::Trim(line.substr(14));
    } else if (text::Trim(line).empty() && self->SinkTakes(t) && !t.sink->Begin(t.work)) {
      // The end of the head of a reply whose body the sink refuses.
      t.sinkError = t.sink->Error();
      return 0;
    }
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    Transfer& t = self->transfer;
    const std::string_view bytes(data, size * count);
    t.lastActivity = SteadyClock::now();
    const int status = t.work.status;
    if (self->SinkTakes(t)) {
      if (!t.sink->Write(bytes)) {
        t.sinkError = t.sink->Error();
        return 0;
      }
    } else if ((status >= 200 && status < 300) || t.keepErrorBody) {
      t.body.append(bytes);
    }
    t.work.workCount += static_cast<std::int64_t>(bytes.size());
    if (self->owner.onWork) self->owner.onWork(t.work);
    return bytes.size();
  }

  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Impl*>(user);
    Transfer& t = self->transfer;
    if (self->owner.Canceled()) {
      t.canceled = true;
      return 1;
    }
    if (SteadyClock::now() - t.lastActivity > self->settings.stallTimeout) {
      t.stalled = true;
      return 1;
    }
    return 0;
  }

  std::string LoadExtraCa(std::string& error) const {
    if (settings.extraCaFile.empty()) return {};
    std::ifstream in(settings.extraCaFile, std::ios::binary);
    if (!in) {
      error = "Não foi possível ler o arquivo de autoridades certificadoras \"" +
              settings.extraCaFile + "\": " + std::strerror(errno);
      return {};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  CURLcode Configure(const std::string& url, std::string& extraCa, const ResumeFrom* resume) {
    if (!BuildHeaders(resume)) return CURLE_OUT_OF_MEMORY;
    CURL* h = curl.get();
    const long stall = static_cast<long>(settings.stallTimeout.count());
    CURLcode rc = CURLE_OK;
    const auto set = [&rc](CURLcode result) {
      if (rc == CURLE_OK) rc = result;
    };
    set(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
    set(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
    set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    set(curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, settings.maxRedirects));
    set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    // TLS 1.2 at least; 1.3 as well, the server chooses.
    set(curl_easy_setopt(h, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                             static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT)));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!extraCa.empty()) {
      curl_blob blob{extraCa.data(), extraCa.size(), CURL_BLOB_COPY};
      set(curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob));
    }
    set(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer));
    set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, stall));
    set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Impl::OnHeader));
    set(curl_easy_setopt(h, CURLOPT_HEADERDATA, this));
    set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Impl::OnBody));
    set(curl_easy_setopt(h, CURLOPT_WRITEDATA, this));
    set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress));
    set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, this));
    set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    return rc;
  }
};

HttpSession::HttpSession(HttpSettings settings)
    : impl_(std::make_unique<Impl>(*this, std::move(settings))) {}

HttpSession::~HttpSession() = default;

void HttpSession::Cancel() {
  {
    // Under the pause's lock, so that a pause about to wait sees the request.
    const std::lock_guard lock(pauseLock_);
    canceled_ = true;
  }
  pauseWake_.notify_all();
}

bool HttpSession::Pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(pauseLock_);
  return !pauseWake_.wait_for(lock, duration, [this] { return Canceled(); });
}

HttpReply HttpSession::Get(const std::string& url, BodySink* sink, bool keepErrorBody,
                           const ResumeFrom* resume) {
  Impl& impl = *impl_;
  impl.transfer = Impl::Transfer{};
  impl.transfer.sink = sink;
  impl.transfer.partialAsked = resume != nullptr;
  impl.transfer.keepErrorBody = keepErrorBody;
  impl.transfer.lastActivity = SteadyClock::now();
  impl.errorBuffer[0] = '\0';

  HttpReply reply;
  std::string caError;
  std::string extraCa = impl.LoadExtraCa(caError);
  if (!caError.empty()) {
    reply.failed = true;
    reply.failure = caError;
    return reply;
  }
  if (Canceled()) {
    reply.failed = true;
    reply.failure = kCanceledTransfer;
    return reply;
  }
  CURLcode rc = impl.Configure(url, extraCa, resume);
  if (rc == CURLE_OK) rc = curl_easy_perform(impl.curl.get());

  Impl::Transfer& t = impl.transfer;
  reply.body = std::move(t.body);
  if (rc == CURLE_OK || rc == CURLE_TOO_MANY_REDIRECTS) {
    // A complete reply: a status other than a success counts as a failed request, and so does
    // the reply of the redirection that was not followed any more.
    reply.statusReceived = true;
    reply.status = t.work.status;
    reply.statusLine = t.statusLine;
    reply.failed = rc != CURLE_OK || reply.status < 200 || reply.status >= 300;
    if (reply.failed) reply.failure = t.statusLine;
  } else {
    // No complete reply: a body cut short is never taken for the whole file.
    reply.failed = true;
    if (t.canceled) {
      reply.failure = kCanceledTransfer;
    } else if (t.stalled) {
      reply.interrupted = true;
      reply.failure = "Nenhum dado recebido do servidor em " +
                      std::to_string(impl.settings.stallTimeout.count()) + " segundos";
    } else if (!t.sinkError.empty()) {
      reply.failure = t.sinkError;
    } else {
      reply.interrupted = IsInterruption(rc);
      reply.failure = impl.errorBuffer[0] ? impl.errorBuffer : curl_easy_strerror(rc);
    }
  }
  return reply;
}

}  // namespace api
