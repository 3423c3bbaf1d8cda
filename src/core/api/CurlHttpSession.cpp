/*
 * Carries HttpSession's GET over one libcurl easy handle kept in Impl and reused for every
 * request. Perform points Impl at the request's HttpTransfer, sets the handle's options, and runs
 * curl_easy_perform. During the transfer, OnHeader and OnBody pass head lines and body bytes to
 * the transfer, and OnProgress watches for Cancel and for a stall. A completed run goes to
 * transfer.Complete. Any other result code is mapped to a Breakdown and goes to transfer.Broken,
 * which lets the transfer's own flags take precedence.
 */
#include <curl/curl.h>

#include <stdexcept>

#include "api/HttpSession.h"
#include "api/HttpTransfer.h"

// The connection carried by libcurl.
namespace api {
namespace {

using SteadyClock = std::chrono::steady_clock;

// libcurl's process-wide set-up, made once before the first handle.
void EnsureCurlGlobal() {
  // The static keeps the first result, so curl_global_init runs once, and if it failed, every
  // later handle throws the same error.
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What a failed transfer came to; a refusing sink, Cancel and a stall are told by the
// transfer itself.
Breakdown BreakdownOf(CURLcode rc) {
  // Everything not listed, such as an unknown host, a refused connection or a TLS failure, counts
  // as NoConnection.
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return Breakdown::TimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return Breakdown::Cut;
    default:
      return Breakdown::NoConnection;
  }
}

}  // namespace

struct HttpSession::Impl {
  HttpSession& owner;
  std::unique_ptr<CURL, CurlDeleter> curl;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  // libcurl writes the detailed text of a failure here; Perform empties it before each request so
  // an earlier message is not reported again.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // The request under way, and when it last moved a byte.
  HttpTransfer* transfer = nullptr;
  SteadyClock::time_point lastActivity;

  explicit Impl(HttpSession& o) : owner(o) {
    EnsureCurlGlobal();
    curl.reset(curl_easy_init());
    if (!curl) throw std::runtime_error("curl_easy_init falhou");
  }

  // On an append failure the list built so far stays owned by headers and is freed with it, and
  // Configure reports CURLE_OUT_OF_MEMORY.
  bool BuildHeaders(const ResumeFrom* resume) {
    headers.reset();
    for (const std::string& line : RequestHeaders(resume)) {
      curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
      if (!appended) return false;
      // For a non-empty list the appended head is the same pointer headers already owns; resetting
      // without releasing first would free the list just extended.
      static_cast<void>(headers.release());
      headers.reset(appended);
    }
    return true;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    self->lastActivity = SteadyClock::now();
    // Returning less than size*count makes libcurl abort the transfer with an error; the transfer
    // keeps the sink's reason, and Broken then reports it as Local.
    return self->transfer->HeadLine(std::string_view(data, size * count)) ? size * count : 0;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    self->lastActivity = SteadyClock::now();
    return self->transfer->Body(std::string_view(data, size * count)) ? size * count : 0;
  }

  // Returning non-zero aborts the transfer; the mark on the transfer lets Broken report Canceled
  // or TimedOut instead of the generic abort code. With stallTimeout 120 s, a transfer whose last
  // byte came 121 s ago is marked stalled.
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Impl*>(user);
    if (self->owner.Canceled()) {
      self->transfer->MarkCanceled();
      return 1;
    }
    if (SteadyClock::now() - self->lastActivity > self->owner.settings_.stallTimeout) {
      self->transfer->MarkStalled();
      return 1;
    }
    return 0;
  }

  CURLcode Configure(const std::string& url, const std::string& extraCa, const ResumeFrom* resume) {
    if (!BuildHeaders(resume)) return CURLE_OUT_OF_MEMORY;
    CURL* h = curl.get();
    const HttpSettings& settings = owner.settings_;
    // The stall time in whole seconds also bounds the connection attempt: 120 s of stall allows
    // 120 s to connect.
    const long stall = static_cast<long>(settings.stallTimeout.count());
    CURLcode rc = CURLE_OK;
    // Only the first failing option's code is kept, and Perform skips the transfer when Configure
    // returns it.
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
      // Copied by libcurl, which never writes to it.
      curl_blob blob{const_cast<char*>(extraCa.data()), extraCa.size(), CURL_BLOB_COPY};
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

// Impl's constructor throws when libcurl cannot give a handle, so a session never exists without
// one.
HttpSession::HttpSession(HttpSettings settings)
    : settings_(std::move(settings)), impl_(std::make_unique<Impl>(*this)) {}

HttpSession::~HttpSession() = default;

void HttpSession::InterruptTransfer() {
  // Nothing to wake: the progress callback sees the request within a second.
}

HttpReply HttpSession::Perform(const std::string& url, const std::string& extraCa,
                               const ResumeFrom* resume, HttpTransfer& transfer) {
  Impl& impl = *impl_;
  impl.transfer = &transfer;
  // The handle is reused, so the stall clock is restarted here; otherwise the idle time since the
  // previous request would count against this one.
  impl.lastActivity = SteadyClock::now();
  impl.errorBuffer[0] = '\0';
  CURLcode rc = impl.Configure(url, extraCa, resume);
  if (rc == CURLE_OK) rc = curl_easy_perform(impl.curl.get());
  // The callbacks are done once curl_easy_perform returns, and the transfer object belongs to the
  // caller.
  impl.transfer = nullptr;
  // The reply of the redirection that was not followed any more is a complete one.
  if (rc == CURLE_OK || rc == CURLE_TOO_MANY_REDIRECTS) {
    // With maxRedirects 14, the fifteenth redirection's reply is returned as it is; Complete(true)
    // marks it failed though its status is a 3xx.
    return transfer.Complete(rc == CURLE_TOO_MANY_REDIRECTS);
  }
  // The error buffer's detailed text is preferred; only when libcurl left it empty is the generic
  // text for the code used.
  return transfer.Broken(BreakdownOf(rc),
                         impl.errorBuffer[0] ? impl.errorBuffer : curl_easy_strerror(rc),
                         settings_.stallTimeout);
}

}  // namespace api
