#include "api/HttpSession.h"

#include <curl/curl.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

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

}  // namespace

struct HttpSession::Impl {
  // What one request gathers while it runs.
  struct Transfer {
    BodySink* sink200 = nullptr;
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
    // The update server expects these on every request, plain GETs included; the Basic
    // authorization is that of an empty user and password.
    for (const char* header : {"Content-Type: application/json", "Content-Encoding: utf-8",
                               "Authorization: Basic Og=="}) {
      curl_slist* appended = curl_slist_append(headers.get(), header);
      if (!appended) throw std::runtime_error("curl_slist_append falhou");
      headers.release();
      headers.reset(appended);
    }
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
      const std::string value = text::Trim(line.substr(15));
      std::int64_t length = -1;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
      t.work.contentLength =
          (ec == std::errc() && ptr == value.data() + value.size()) ? length : -1;
    }
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    Transfer& t = self->transfer;
    const std::string_view bytes(data, size * count);
    t.lastActivity = SteadyClock::now();
    const int status = t.work.status;
    if (status == 200 && t.sink200) {
      if (!t.sink200->Write(bytes)) {
        t.sinkError = t.sink200->Error();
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

  CURLcode Configure(const std::string& url, std::string& extraCa) {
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

HttpReply HttpSession::Get(const std::string& url, BodySink* sink200, bool keepErrorBody) {
  Impl& impl = *impl_;
  impl.transfer = Impl::Transfer{};
  impl.transfer.sink200 = sink200;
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
  CURLcode rc = impl.Configure(url, extraCa);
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
      reply.failure = "Nenhum dado recebido do servidor em " +
                      std::to_string(impl.settings.stallTimeout.count()) + " segundos";
    } else if (!t.sinkError.empty()) {
      reply.failure = t.sinkError;
    } else {
      reply.failure = impl.errorBuffer[0] ? impl.errorBuffer : curl_easy_strerror(rc);
    }
  }
  return reply;
}

}  // namespace api
