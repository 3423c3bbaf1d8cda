#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "api/BodySink.h"
#include "api/HttpSession.h"

namespace logging {
class Logs;
}

namespace api {

// The client of the vendor's update server. Every operation is one GET; a failed request is
// not an exception: the operation returns its empty result and leaves LastCode (the reply's
// status, -1 when no complete reply arrived) and LastMessage (the text to show, with the
// reason that the body of a 4xx or 5xx reply gives on a line after it). A 200 reply that
// cannot be read as the operation's JSON raises ReplyError.
class UpdateServerClient {
 public:
  // baseAddress gives the API root for every request (read afresh each time); failures go to
  // log's diagnostic log, which must outlive the client.
  UpdateServerClient(logging::Logs& log, std::function<std::string()> baseAddress,
                     HttpSettings settings);

  int LastCode() const { return lastCode_; }
  const std::string& LastMessage() const { return lastMessage_; }
  // The HTTP connection; its onWork reports the progress of every transfer.
  HttpSession& FidHTTP() { return http_; }

  // From any thread: ends the transfer or page pause under way, and every later request
  // fails until ResetCancel.
  void Cancel();
  void ResetCancel();

  bool UpdateActive();
  std::string maxVersao();
  std::string nextVersao(const std::string& VersaoAtual);
  std::string scriptInicial(const std::string& VersaoAtual);
  nlohmann::json scriptList(const std::string& VersaoAtual);
  std::string scriptFinal(const std::string& VersaoAtual);
  nlohmann::json scriptControle(const std::string& registro, const std::string& versao,
                                const std::string& tabela, int page);
  // One page of a control table, after the page pause. jsonArray gets the page's "data"
  // (null when the reply has none).
  bool DownloadControle(const std::string& registro, const std::string& versao,
                        const std::string& tabela, int page, nlohmann::json& jsonArray);
  bool Atualizado(const std::string& registro, const std::string& versao);
  std::string VersaoAtualizador();
  // One file; the body of a 200 reply, or of the 206 that answers resume, goes to the sink as
  // it arrives. Gives the transfer's own outcome besides LastCode and LastMessage.
  HttpReply Download(const std::string& file, BodySink& sink, const ResumeFrom* resume = nullptr);
  // The essential files for "32" or "64"; nullopt when the request failed.
  std::optional<nlohmann::json> List(const std::string& Sistema);
  // The size of a file as the server announces it (Content-Length), read from the headers of
  // a download that ends at its first bytes; nullopt when the server does not say or the
  // request fails. Leaves LastCode and LastMessage alone and logs nothing.
  std::optional<std::uint64_t> DownloadSize(const std::string& file);

 private:
  // Sends base + pathAndQuery. On 200 gives the body parsed (discarded when not JSON);
  // otherwise sets the failure text and nullopt.
  std::optional<nlohmann::json> Request(const std::string& pathAndQuery,
                                        const std::string& failureSuffix = {});
  // The failure text of a request, with the reason the reply gives after it, written to the
  // diagnostic log as well.
  void SetFailure(const HttpReply& reply, const std::string& suffix = {});
  bool MissingVersion(const std::string& VersaoAtual, bool logIt);
  std::string FirstComando(const std::string& path, const std::string& VersaoAtual);

  logging::Logs& log_;
  std::function<std::string()> baseAddress_;
  HttpSession http_;
  std::string lastMessage_;
  int lastCode_ = 0;
};

// The settings of the update server connection: ATUALIZADOR_CA_FILE adds a trusted authority.
HttpSettings DefaultHttpSettings();

}  // namespace api
