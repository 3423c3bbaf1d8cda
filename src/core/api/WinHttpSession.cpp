// The connection carried by WinHTTP, in its synchronous mode: one request at a time, its
// redirections followed here so that the reply past the limit can count as the reply.
#include "platform/win/WideText.h"
// After windows.h, which they need.
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "api/HttpSession.h"
#include "api/HttpTransfer.h"
#include "text/Text.h"

namespace api {
namespace {

using platform::win::Narrow;
using platform::win::Widen;

constexpr std::size_t kReadSize = 64 * 1024;

// Closes a WinHTTP handle when it goes.
class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() { Reset(); }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;

  HINTERNET Get() const { return handle_; }
  void Reset(HINTERNET handle = nullptr) {
    if (handle_) static_cast<void>(::WinHttpCloseHandle(handle_));
    handle_ = handle;
  }

 private:
  HINTERNET handle_ = nullptr;
};

// The request under way. Cancel closes it from another thread, which makes a blocked call on
// it return; the transfer then finds the request gone.
class ActiveRequest {
 public:
  ActiveRequest() = default;
  ~ActiveRequest() { Close(); }
  ActiveRequest(const ActiveRequest&) = delete;
  ActiveRequest& operator=(const ActiveRequest&) = delete;

  // Takes a new request, closing the one before.
  void Start(HINTERNET handle) {
    const std::lock_guard lock(lock_);
    CloseLocked();
    handle_ = handle;
  }
  void Close() {
    const std::lock_guard lock(lock_);
    CloseLocked();
  }

 private:
  void CloseLocked() {
    if (handle_) static_cast<void>(::WinHttpCloseHandle(handle_));
    handle_ = nullptr;
  }

  std::mutex lock_;
  HINTERNET handle_ = nullptr;
};

struct StoreCloser {
  void operator()(HCERTSTORE store) const { static_cast<void>(::CertCloseStore(store, 0)); }
};
struct CertificateFree {
  void operator()(PCCERT_CONTEXT certificate) const {
    static_cast<void>(::CertFreeCertificateContext(certificate));
  }
};
struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { ::CertFreeCertificateChain(chain); }
};
using CertificateStore = std::unique_ptr<void, StoreCloser>;
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

// The authorities of the extra PEM file, trusted besides the system's. WinHTTP is told to let
// an unknown authority through, and the server's chain is then checked here: it must end at
// one of these (or be one the system trusts), and name and dates are checked all the same.
class ExtraAuthorities {
 public:
  bool Empty() const { return !store_; }

  // False when the text holds no certificate that can be read.
  bool Load(const std::string& pem) {
    CertificateStore store(
        ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
    if (!store) return false;
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    bool any = false;
    std::size_t from = 0;
    while ((from = pem.find("-----BEGIN CERTIFICATE-----", from)) != std::string::npos) {
      const std::size_t end = pem.find(kEnd, from);
      if (end == std::string::npos) break;
      const std::string_view block(pem.data() + from, end + kEnd.size() - from);
      from = end + kEnd.size();
      std::string der = Der(block);
      if (der.empty()) return false;
      if (!::CertAddEncodedCertificateToStore(
              store.get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
              static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr)) {
        return false;
      }
      any = true;
    }
    if (any) store_ = std::move(store);
    return any;
  }

  bool Vouch(PCCERT_CONTEXT server, const std::wstring& host) const {
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!::CertGetCertificateChain(nullptr, server, nullptr, store_.get(), &parameters, 0, nullptr,
                                   &built)) {
      return false;
    }
    const Chain chain(built);
    if (!NameAndDatesHold(chain.get(), host)) return false;
    const DWORD errors = chain->TrustStatus.dwErrorStatus;
    if (errors == CERT_TRUST_NO_ERROR) return true;
    if (errors != CERT_TRUST_IS_UNTRUSTED_ROOT || chain->cChain == 0) return false;
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    if (simple->cElement == 0) return false;
    return Holds(simple->rgpElement[simple->cElement - 1]->pCertContext);
  }

 private:
  static std::string Der(std::string_view block) {
    DWORD size = 0;
    const DWORD length = static_cast<DWORD>(block.size());
    if (!::CryptStringToBinaryA(block.data(), length, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                                nullptr, nullptr)) {
      return {};
    }
    std::string der(size, '\0');
    if (!::CryptStringToBinaryA(block.data(), length, CRYPT_STRING_BASE64HEADER,
                                reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr)) {
      return {};
    }
    der.resize(size);
    return der;
  }

  // The system's rules for a TLS server, all but the trust in the root.
  static bool NameAndDatesHold(PCCERT_CHAIN_CONTEXT chain, const std::wstring& host) {
    std::wstring name = host;
    HTTPSPolicyCallbackData tls{};
    tls.cbSize = sizeof tls;
    tls.dwAuthType = AUTHTYPE_SERVER;
    tls.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    tls.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &tls;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    return ::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
           status.dwError == 0;
  }

  bool Holds(PCCERT_CONTEXT certificate) const {
    PCCERT_CONTEXT held = nullptr;
    while ((held = ::CertEnumCertificatesInStore(store_.get(), held)) != nullptr) {
      if (held->cbCertEncoded == certificate->cbCertEncoded &&
          std::equal(held->pbCertEncoded, held->pbCertEncoded + held->cbCertEncoded,
                     certificate->pbCertEncoded)) {
        ::CertFreeCertificateContext(held);
        return true;
      }
    }
    return false;
  }

  CertificateStore store_;
};

// A wait that ran out: WinHTTP's own code, or under Wine the socket's.
bool IsTimeout(DWORD code) {
  return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT;
}

// What a failed call came to; Cancel and a stall are told by the transfer itself.
Breakdown BreakdownOf(DWORD code) {
  if (IsTimeout(code)) return Breakdown::TimedOut;
  switch (code) {
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return Breakdown::Cut;
    default:
      return Breakdown::NoConnection;
  }
}

// What went wrong, for the operator; the code is kept for whoever reads the log.
std::string FailureText(DWORD code) {
  std::string what;
  switch (code) {
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      what = "Endereço do servidor inválido ou de protocolo não suportado";
      break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      what = "Não foi possível resolver o nome do servidor";
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      what = "Não foi possível conectar ao servidor";
      break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      what = "A conexão com o servidor foi interrompida";
      break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      what = "Resposta inválida do servidor";
      break;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE:
      what = "Falha na conexão segura com o servidor (certificado recusado ou TLS não aceito)";
      break;
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      what = "O certificado do servidor não é de uma autoridade certificadora confiável";
      break;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      what = "O certificado do servidor não é do nome do servidor";
      break;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      what = "O certificado do servidor está fora da validade";
      break;
    default:
      what = "Falha na comunicação com o servidor";
      break;
  }
  return what + " (WinHTTP " + std::to_string(code) + ")";
}

bool IsRedirection(int status) {
  return (status >= 300 && status <= 303) || status == 307 || status == 308;
}

// A Location taken against the address it came from.
std::string Resolve(const std::string& base, const std::string& location) {
  const std::size_t schemeEnd = base.find("://");
  if (schemeEnd == std::string::npos) return location;
  const std::size_t colon = location.find(':');
  const std::size_t slash = location.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
    return location;  // absolute
  }
  if (location.starts_with("//")) return base.substr(0, schemeEnd + 1) + location;
  const std::size_t pathStart = base.find('/', schemeEnd + 3);
  const std::string origin = base.substr(0, pathStart);
  if (location.starts_with("/") || pathStart == std::string::npos) {
    return origin + (location.starts_with("/") ? "" : "/") + location;
  }
  const std::string path = base.substr(pathStart, base.find_first_of("?#", pathStart) - pathStart);
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

}  // namespace

struct HttpSession::Impl {
  // How one request to one address went.
  struct Hop {
    DWORD error = ERROR_SUCCESS;            // of the call that failed
    std::string refusal;                    // a failure found here rather than by WinHTTP
    Breakdown breakdown = Breakdown::None;  // of such a failure
    std::string location;                   // of a redirection

    static Hop Error(DWORD code) {
      Hop hop;
      hop.error = code;
      return hop;
    }
    static Hop Refused(std::string text, Breakdown breakdown) {
      Hop hop;
      hop.refusal = std::move(text);
      hop.breakdown = breakdown;
      return hop;
    }
  };

  HttpSession& owner;
  InternetHandle session;
  // The connection to the last server asked, reused while the server stays the same.
  InternetHandle connection;
  std::wstring connectedHost;
  INTERNET_PORT connectedPort = 0;
  ActiveRequest request;
  std::string buffer = std::string(kReadSize, '\0');

  explicit Impl(HttpSession& o) : owner(o) {
    session.Reset(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.Get()) throw std::runtime_error("WinHttpOpen falhou: " + LastFailure());
    // TLS 1.2 and 1.3; a system that does not know 1.3 refuses the set, and gets 1.2 alone.
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!::WinHttpSetOption(session.Get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                            sizeof protocols)) {
      protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
      if (!::WinHttpSetOption(session.Get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                              sizeof protocols)) {
        throw std::runtime_error("WINHTTP_OPTION_SECURE_PROTOCOLS: " + LastFailure());
      }
    }
  }

  static std::string LastFailure() { return FailureText(::GetLastError()); }

  static Hop Failed() { return Hop::Error(::GetLastError()); }

  bool Connect(const std::wstring& host, INTERNET_PORT port) {
    if (connection.Get() && host == connectedHost && port == connectedPort) return true;
    connection.Reset(::WinHttpConnect(session.Get(), host.c_str(), port, 0));
    connectedHost = host;
    connectedPort = port;
    return connection.Get() != nullptr;
  }

  // Sends one GET and reads the head of its reply into transfer.
  Hop Send(HINTERNET& handle, const std::string& url, const std::wstring& headers,
           const ExtraAuthorities& authorities, HttpTransfer& transfer) {
    request.Close();  // the redirection's, before its connection may go
    const std::wstring wide = Widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength =
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) return Failed();
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    if (!secure && parts.nScheme != INTERNET_SCHEME_HTTP) {
      return Hop::Error(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";
    if (!Connect(host, parts.nPort)) return Failed();

    // The address is already encoded: it goes out as it stands.
    const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                        (secure ? WINHTTP_FLAG_SECURE : 0);
    handle = ::WinHttpOpenRequest(connection.Get(), L"GET", path.c_str(), nullptr,
                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (!handle) return Failed();
    request.Start(handle);
    if (owner.Canceled()) return Hop::Error(ERROR_WINHTTP_OPERATION_CANCELLED);

    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!::WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
      return Failed();
    }
    // Every wait, for the connection and for each read, ends after the stall time.
    const auto stall =
        std::chrono::duration_cast<std::chrono::milliseconds>(owner.settings_.stallTimeout);
    const int stallMillis = static_cast<int>(std::clamp<long long>(stall.count(), 1, INT_MAX));
    if (!::WinHttpSetTimeouts(handle, stallMillis, stallMillis, stallMillis, stallMillis)) {
      return Failed();
    }
    const bool vouching = secure && !authorities.Empty();
    if (vouching) {
      DWORD unknownCa = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
      if (!::WinHttpSetOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &unknownCa,
                              sizeof unknownCa)) {
        return Failed();
      }
    }
    if (!::WinHttpSendRequest(handle, headers.c_str(), static_cast<DWORD>(-1),
                              WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      return Failed();
    }
    if (vouching) {
      // Before any of the reply is read: the request itself carries nothing secret.
      PCCERT_CONTEXT presented = nullptr;
      DWORD size = sizeof presented;
      if (!::WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &presented, &size)) {
        return Failed();
      }
      const Certificate certificate(presented);
      if (!authorities.Vouch(certificate.get(), host)) {
        return Hop::Refused(
            "O certificado do servidor não é de uma autoridade certificadora confiável",
            Breakdown::NoConnection);
      }
    }
    if (!::WinHttpReceiveResponse(handle, nullptr)) return Failed();
    return ReadHead(handle, transfer);
  }

  static Hop ReadHead(HINTERNET handle, HttpTransfer& transfer) {
    DWORD bytes = 0;
    if (!::WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                               WINHTTP_NO_OUTPUT_BUFFER, &bytes, WINHTTP_NO_HEADER_INDEX) &&
        ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      return Failed();
    }
    std::wstring raw(bytes / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                               raw.data(), &bytes, WINHTTP_NO_HEADER_INDEX)) {
      return Failed();
    }
    raw.resize(bytes / sizeof(wchar_t));
    const std::string head = Narrow(raw);
    Hop hop;
    std::size_t from = 0;
    while (from < head.size()) {
      std::size_t end = head.find('\n', from);
      if (end == std::string::npos) end = head.size();
      const std::string line = text::Trim(std::string_view(head).substr(from, end - from));
      from = end + 1;
      if (line.empty()) continue;  // the end of the head is told once the body is wanted
      transfer.HeadLine(line);
      if (line.size() > 9 && text::SameText(std::string_view(line).substr(0, 9), "Location:")) {
        hop.location = text::Trim(std::string_view(line).substr(9));
      }
    }
    return hop;
  }

  // Reads the body of the reply whose head is in transfer; a failed hop when it stops short.
  Hop ReadBody(HINTERNET handle, HttpTransfer& transfer, bool& sinkRefused) {
    if (!transfer.HeadLine("")) {
      sinkRefused = true;
      return {};
    }
    for (;;) {
      if (owner.Canceled()) return Hop::Error(ERROR_WINHTTP_OPERATION_CANCELLED);
      // As much as has arrived, so that progress follows the bytes as they come.
      DWORD available = 0;
      if (!::WinHttpQueryDataAvailable(handle, &available)) return Failed();
      if (available == 0) break;
      DWORD read = 0;
      const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
      if (!::WinHttpReadData(handle, buffer.data(), wanted, &read)) return Failed();
      if (read == 0) break;
      if (!transfer.Body(std::string_view(buffer.data(), read))) {
        sinkRefused = true;
        return {};
      }
    }
    const WorkEvent& work = transfer.Work();
    if (work.contentLength >= 0 && work.workCount < work.contentLength) {
      return Hop::Refused(
          "A conexão terminou antes do fim da resposta: " + std::to_string(work.workCount) +
              " de " + std::to_string(work.contentLength) + " bytes recebidos",
          Breakdown::Cut);
    }
    return {};
  }
};

HttpSession::HttpSession(HttpSettings settings)
    : settings_(std::move(settings)), impl_(std::make_unique<Impl>(*this)) {}

HttpSession::~HttpSession() = default;

void HttpSession::InterruptTransfer() {
  impl_->request.Close();
}

HttpReply HttpSession::Perform(const std::string& url, const std::string& extraCa,
                               const ResumeFrom* resume, HttpTransfer& transfer) {
  Impl& impl = *impl_;
  const auto broken = [&](const Impl::Hop& hop) {
    impl.request.Close();
    if (Canceled()) {
      transfer.MarkCanceled();
    } else if (IsTimeout(hop.error)) {
      transfer.MarkStalled();
    }
    const Breakdown breakdown = hop.refusal.empty() ? BreakdownOf(hop.error) : hop.breakdown;
    return transfer.Broken(breakdown, hop.refusal.empty() ? FailureText(hop.error) : hop.refusal,
                           settings_.stallTimeout);
  };

  ExtraAuthorities authorities;
  if (!extraCa.empty() && !authorities.Load(extraCa)) {
    return transfer.Broken(Breakdown::Local,
                           "O arquivo de autoridades certificadoras \"" + settings_.extraCaFile +
                               "\" não contém certificados legíveis",
                           settings_.stallTimeout);
  }
  std::wstring headers;
  for (const std::string& line : RequestHeaders(resume))
    headers += Widen(line) + L"\r\n";

  std::string target = url;
  for (long redirections = 0;; ++redirections) {
    HINTERNET handle = nullptr;
    const Impl::Hop head = impl.Send(handle, target, headers, authorities, transfer);
    if (head.error != ERROR_SUCCESS || !head.refusal.empty()) return broken(head);
    const bool redirection = IsRedirection(transfer.Work().status) && !head.location.empty();
    if (redirection && redirections < settings_.maxRedirects) {
      target = Resolve(target, head.location);
      continue;
    }
    bool sinkRefused = false;
    const Impl::Hop body = impl.ReadBody(handle, transfer, sinkRefused);
    if (sinkRefused || body.error != ERROR_SUCCESS || !body.refusal.empty()) return broken(body);
    impl.request.Close();
    return transfer.Complete(redirection);
  }
}

}  // namespace api
