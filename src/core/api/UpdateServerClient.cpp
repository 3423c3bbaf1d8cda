/*
 * Sends each update-server operation as one GET through the owned HttpSession and turns the reply
 * into that operation's result. Request is the shared path. It builds the address from the base
 * read afresh, logs a failed transfer, and sets lastCode_ from the status. On a status other than
 * 200 it takes lastMessage_ from the body's "mensagem". The operations then read a 200 body with
 * the JsonReply Require functions, which throw ReplyError on a wrong shape. Download and
 * DownloadSize hand the body to a BodySink instead of parsing it.
 */
#include "api/UpdateServerClient.h"

#include <chrono>
#include <utility>

#include "api/JsonReply.h"
#include "api/UrlEncode.h"
#include "log/Logs.h"
#include "platform/Charset.h"
#include "platform/SystemPaths.h"
#include "text/Text.h"

namespace api {

namespace {

// Every log entry written here carries this origin.
constexpr const char* kOrigem = "TApiQuorvel";
constexpr const char* kInformeVersao = "Informe a versão atual";
// Identifies this installation to the download endpoint.
constexpr const char* kRegistroDownload = "7B1D5C2E-94A3-4F6B-8E21-C0D4A9F3B712";

// The download address of a file. Its name is a query value of its own: an "&", "=" or "+" in
// it is part of the name.
std::string DownloadUrl(const std::string& base, const std::string& file) {
  // The file name is encoded on its own and appended after EncodeUrl, so "a&b.zip" becomes
  // "filename=a%26b.zip" rather than starting a new parameter.
  return EncodeUrl(base + "download?registro=" + kRegistroDownload + "&filename=") +
         EncodeQueryValue(file) + "&";
}

// The reason a failing reply gives, on a line of its own after message.
std::string WithReason(std::string message, const std::string& reason) {
  if (reason.empty()) return message;
  // A message that already ends in CRLF, as with the "\r\n" suffix, gets no blank line before the
  // reason.
  if (!message.ends_with("\r\n")) message += "\r\n";
  return message + reason;
}

std::chrono::milliseconds PagePause() {
  int millis = 3000;
  const std::string setting = platform::Environment("ATUALIZADOR_PAGE_PAUSE_MS");
  int parsed = 0;
  // An empty, unparsable or negative setting keeps 3000 ms; zero is accepted.
  if (!setting.empty() && text::ParseInt32(setting, parsed) && parsed >= 0) millis = parsed;
  return std::chrono::milliseconds(millis);
}

}  // namespace

HttpSettings DefaultHttpSettings() {
  HttpSettings settings;
  // Only the CA file comes from the environment; every other setting keeps the HttpSettings
  // default.
  settings.extraCaFile = platform::Environment("ATUALIZADOR_CA_FILE");
  return settings;
}

UpdateServerClient::UpdateServerClient(logging::Logs& log, std::function<std::string()> baseAddress,
                                       HttpSettings settings)
    : log_(log), baseAddress_(std::move(baseAddress)), http_(std::move(settings)) {}

void UpdateServerClient::Cancel() {
  http_.Cancel();
}

void UpdateServerClient::ResetCancel() {
  http_.ResetCancel();
}

void UpdateServerClient::SetFailure(const HttpReply& reply, const std::string& suffix) {
  lastMessage_ =
      WithReason("Erro de conexão no servidor\r\n" + reply.failure + suffix, reply.reason);
  log_.RegistrarLog(kOrigem, lastMessage_, logging::LogType::Error, false);
}

std::optional<nlohmann::json> UpdateServerClient::Request(const std::string& pathAndQuery,
                                                          const std::string& failureSuffix) {
  // Cleared first, so a 200 reply leaves no message from an earlier call.
  lastMessage_.clear();
  const HttpReply reply = http_.Get(EncodeUrl(baseAddress_() + pathAndQuery), nullptr);
  // SetFailure runs before the body is read, so a failing reply that carries "mensagem" ends with
  // that text in lastMessage_ instead.
  if (reply.failed) SetFailure(reply, failureSuffix);
  // Without a received status the code is -1, which callers can tell apart from any HTTP error.
  lastCode_ = reply.statusReceived ? reply.status : -1;
  const nlohmann::json body = ParseJson(platform::FromLocale(reply.body));
  // A 200 body that is not JSON comes back discarded; the callers' Require reads then raise
  // ReplyError.
  if (lastCode_ == 200) return body;
  if (body.is_object() && body.contains("mensagem")) lastMessage_ = TextOf(body["mensagem"]);
  return std::nullopt;
}

bool UpdateServerClient::MissingVersion(const std::string& VersaoAtual, bool logIt) {
  // A version made only of blanks counts as missing.
  if (!text::Trim(VersaoAtual).empty()) return false;
  lastMessage_ = kInformeVersao;
  if (logIt) log_.RegistrarLog(kOrigem, lastMessage_, logging::LogType::Info, false);
  return true;
}

bool UpdateServerClient::UpdateActive() {
  const auto reply = Request("update/ativo");
  if (!reply) return false;
  // Compared as text, so both the boolean true and the string "true" mean active.
  return MemberText(RequireObject(*reply, "update/ativo"), "ativo") == "true";
}

std::string UpdateServerClient::maxVersao() {
  const auto reply = Request("update/maxversao");
  if (!reply) return {};
  return MemberText(RequireObject(*reply, "update/maxversao"), "versao");
}

std::string UpdateServerClient::nextVersao(const std::string& VersaoAtual) {
  if (MissingVersion(VersaoAtual, false)) return {};
  // Only the check trims; the version goes into the query as given.
  const auto reply = Request("update/nextversao?versaoatual=" + VersaoAtual);
  if (!reply) return {};
  return MemberText(RequireObject(*reply, "update/nextversao"), "versao");
}

std::string UpdateServerClient::FirstComando(const std::string& path,
                                             const std::string& VersaoAtual) {
  const auto reply = Request(path + "?versao=" + VersaoAtual);
  if (!reply) return {};
  // Only the first element of "data" is read, and it must be an object with a text "comando".
  const nlohmann::json& data = RequireArray(RequireMember(*reply, "data", path), path);
  // An empty list raises, while a failed request returns an empty text.
  if (data.empty()) throw ReplyError("Resposta inválida do servidor (" + path + "): lista vazia");
  return RequireText(data.front(), "comando", path);
}

std::string UpdateServerClient::scriptInicial(const std::string& VersaoAtual) {
  if (MissingVersion(VersaoAtual, false)) return {};
  return FirstComando("update/scriptinicial", VersaoAtual);
}

std::string UpdateServerClient::scriptFinal(const std::string& VersaoAtual) {
  // Unlike the other version checks, this one also logs the missing version.
  if (MissingVersion(VersaoAtual, true)) return {};
  return FirstComando("update/scriptfinal", VersaoAtual);
}

nlohmann::json UpdateServerClient::scriptList(const std::string& VersaoAtual) {
  if (MissingVersion(VersaoAtual, false)) return nlohmann::json::array();
  const auto reply = Request("update/scriptlist?versao=" + VersaoAtual);
  if (!reply) return nlohmann::json::array();
  return RequireArray(RequireMember(*reply, "data", "update/scriptlist"), "update/scriptlist");
}

nlohmann::json UpdateServerClient::scriptControle(const std::string& registro,
                                                  const std::string& versao,
                                                  const std::string& tabela, int page) {
  const auto reply = Request("update/scriptcontrole?registro=" + registro + "&versao=" + versao +
                             "&tabela=" + tabela + "&current_page=" + std::to_string(page));
  // A failed page gives an empty object; DownloadControle tells it apart by LastCode.
  if (!reply) return nlohmann::json::object();
  return *reply;
}

bool UpdateServerClient::DownloadControle(const std::string& registro, const std::string& versao,
                                          const std::string& tabela, int page,
                                          nlohmann::json& jsonArray) {
  constexpr const char* kWhat = "update/scriptcontrole";
  // A cancelled pause goes on to the request, which fails as cancelled.
  static_cast<void>(http_.Pause(PagePause()));
  const nlohmann::json reply = scriptControle(registro, versao, tabela, page);
  // lastCode_ was set by the Request inside scriptControle.
  if (lastCode_ != 200) return false;
  RequireObject(reply, kWhat);
  // The caller's rows are replaced before the result is known, also when it is false.
  const auto data = reply.find("data");
  jsonArray = data == reply.end() ? nlohmann::json() : RequireArray(*data, kWhat);
  // With "morepages" false the result is false even when rows came; jsonArray already holds them.
  if (!RequireBoolean(reply, "morepages", kWhat)) return false;
  // Only when more pages are promised is a missing "data" an error.
  if (data == reply.end()) RequireMember(reply, "data", kWhat);
  // An empty page with "morepages" true also ends the paging.
  return !jsonArray.empty();
}

bool UpdateServerClient::Atualizado(const std::string& registro, const std::string& versao) {
  const std::string trimmedRegistro = text::Trim(registro);
  const std::string trimmedVersao = text::Trim(versao);
  if (trimmedRegistro.empty() || trimmedVersao.empty()) {
    lastMessage_ = "Informe a registro/versão atual";
    log_.RegistrarLog(kOrigem, lastMessage_, logging::LogType::Info, false);
    return false;
  }
  // Success is any 200 reply; its body is not read.
  return Request("update/atualizado?registro=" + trimmedRegistro + "&versao=" + trimmedVersao)
      .has_value();
}

std::string UpdateServerClient::VersaoAtualizador() {
  // The list after the line break names TLS functions that failed to load; the system's TLS
  // library is linked, so it is always complete and the list empty.
  const auto reply = Request("versaoatualizador", "\r\n");
  if (!reply) return {};
  return MemberText(RequireObject(*reply, "versaoatualizador"), "versao");
}

HttpReply UpdateServerClient::Download(const std::string& file, BodySink& sink,
                                       const ResumeFrom* resume) {
  if (text::Trim(file).empty()) {
    // No request is sent; the empty name is reported like a file the server does not have.
    lastCode_ = 404;
    lastMessage_ = "Arquivo não informado";
    HttpReply refused;
    refused.failed = true;
    refused.failure = lastMessage_;
    return refused;
  }
  HttpReply reply = http_.Get(DownloadUrl(baseAddress_(), file), &sink, resume);
  if (reply.failed) SetFailure(reply);
  lastCode_ = reply.statusReceived ? reply.status : -1;
  // A 200 or 206 whose transfer broke off also returns here; its failed flag and the text from
  // SetFailure tell it.
  if (lastCode_ == 200 || lastCode_ == 206) return reply;
  if (lastCode_ == 404) {
    // Replaces the failure text from SetFailure, keeping only the reply's reason.
    lastMessage_ = WithReason("Falha na conexão com o servidor", reply.reason);
    return reply;
  }
  // Only a success other than 200 keeps its body; the reason of a failing one is above.
  const nlohmann::json body = ParseJson(platform::FromLocale(reply.body));
  if (body.is_object() && body.contains("mensagem")) lastMessage_ = TextOf(body["mensagem"]);
  return reply;
}

std::optional<nlohmann::json> UpdateServerClient::List(const std::string& Sistema) {
  const auto reply = Request("list?tipo=" + Sistema);
  if (!reply) return std::nullopt;
  // The whole body must be a JSON array.
  return RequireArray(*reply, "list");
}

std::optional<std::uint64_t> UpdateServerClient::DownloadSize(const std::string& file) {
  // Takes the first bytes of the body only, so the transfer ends as soon as the length is known.
  class FirstBytes final : public BodySink {
   public:
    bool Write(std::string_view bytes) override {
      // The first chunk is taken and its size kept; the second is refused, which ends the
      // transfer.
      if (written) return false;
      written = bytes.size();
      return true;
    }
    // The text the transfer reports for that refusal.
    std::string Error() const override { return "tamanho lido"; }
    std::optional<std::size_t> written;
  } sink;
  // Stays -1 until a progress event reports a length.
  std::int64_t announced = -1;
  // The progress handler of the real downloads must not see this transfer.
  auto progress = std::exchange(
      http_.onWork, [&announced](const WorkEvent& event) { announced = event.contentLength; });
  const HttpReply reply = http_.Get(DownloadUrl(baseAddress_(), file), &sink);
  http_.onWork = std::move(progress);
  // Any status but 200 means no size, even if a length was announced.
  if (reply.statusReceived && reply.status != 200) return std::nullopt;
  if (announced >= 0) return static_cast<std::uint64_t>(announced);
  // A whole body that came without a length is its own size.
  if (reply.statusReceived) return sink.written.value_or(0);
  return std::nullopt;
}

}  // namespace api
