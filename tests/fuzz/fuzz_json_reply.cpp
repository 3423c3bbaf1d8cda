// The update server's replies, read as the client reads them: the body decoded from the
// locale's character set, parsed, then every operation's reading of a 200 reply and the
// "mensagem" of a failing one. A reply that is not the expected shape raises ReplyError;
// anything else (a crash, another exception) is a fault.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "api/JsonReply.h"
#include "platform/Charset.h"

namespace {

using nlohmann::json;

// What the operations read from a 200 reply, each on its own.
void ReadEveryWay(const json& reply) {
  const auto attempt = [](auto&& read) {
    try {
      read();
    } catch (const api::ReplyError&) {
    }
  };
  attempt([&] { (void)api::MemberText(api::RequireObject(reply, "ativo"), "ativo"); });
  attempt([&] { (void)api::MemberText(api::RequireObject(reply, "versao"), "versao"); });
  attempt([&] {
    const json& list = api::RequireArray(api::RequireMember(reply, "data", "script"), "script");
    if (!list.empty()) (void)api::RequireText(list.front(), "comando", "script");
    const json copy = list;  // the caller's own copy of the list
    (void)copy.dump();
  });
  attempt([&] {
    const json& page = api::RequireObject(reply, "controle");
    if (const auto data = page.find("data"); data != page.end()) {
      (void)api::RequireArray(*data, "controle");
    }
    (void)api::RequireBoolean(page, "morepages", "controle");
  });
  attempt([&] { (void)api::RequireArray(reply, "list").size(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body =
      platform::FromLocale(std::string_view(reinterpret_cast<const char*>(data), size));
  const json reply = api::ParseJson(body);
  const json kept = reply;  // the client hands replies on by value
  if (kept.is_discarded()) return 0;
  ReadEveryWay(kept);
  if (kept.is_object() && kept.contains("mensagem")) (void)api::TextOf(kept["mensagem"]);
  // A value that parsed is written out again and reads back the same.
  const json again = api::ParseJson(kept.dump());
  FUZZ_CHECK(again == kept);
  return 0;
}
