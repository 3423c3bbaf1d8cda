// A reply's head and body as both HTTP transports hand them over: the head line by line (the
// server's status lines, interim and redirection replies included, and headers), then the body
// in pieces. Whatever the server sends, the reply reported agrees with the last status line,
// the body goes whole to exactly one place, and the numbers read from the headers are a
// number or -1.
//
// Input: one byte of options, the head (lines ended by "\n"), a NUL, the body.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "api/HttpSession.h"
#include "api/HttpTransfer.h"
#include "api/JsonReply.h"
#include "text/Text.h"

namespace {

enum Option : std::uint8_t {
  kSink = 1,
  kPartialAsked = 4,
  kRefuseBegin = 8,
  kRefuseWrite = 16,
};

class CheckingSink final : public api::BodySink {
 public:
  CheckingSink(bool refuseBegin, bool refuseWrite)
      : refuseBegin_(refuseBegin), refuseWrite_(refuseWrite) {}
  bool Begin(const api::WorkEvent& work) override {
    FUZZ_CHECK(work.status == 200 || work.status == 206);
    FUZZ_CHECK(work.workCount == 0);
    data.clear();  // a later reply's body replaces an earlier one's
    begun = true;
    return !refuseBegin_;
  }
  bool Write(std::string_view bytes) override {
    FUZZ_CHECK(begun);
    if (refuseWrite_) return false;
    data.append(bytes);
    return true;
  }
  std::string Error() const override { return "recusado"; }

  std::string data;
  bool begun = false;

 private:
  bool refuseBegin_;
  bool refuseWrite_;
};

bool Success(int status) {
  return status >= 200 && status < 300;
}

void CheckNumber(std::int64_t value) {
  FUZZ_CHECK(value >= -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  fuzz::Fields fields{std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
  const std::string_view head = fields.Next();
  if (!fields.complete) return 0;
  const std::string_view body = fields.rest;

  api::HttpSession session(api::HttpSettings{});
  std::int64_t lastCount = 0;
  session.onWork = [&](const api::WorkEvent& work) {
    FUZZ_CHECK(work.workCount > lastCount || (work.workCount == 0 && lastCount == 0));
    lastCount = work.workCount;
  };
  CheckingSink sink((options & kRefuseBegin) != 0, (options & kRefuseWrite) != 0);
  api::HttpTransfer transfer(session, (options & kSink) ? &sink : nullptr,
                             (options & kPartialAsked) != 0);

  // The head always ends with a blank line before the body, as the transports deliver it.
  bool going = true;
  std::string_view rest = head;
  while (going && !rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line =
        rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    going = transfer.HeadLine(line);
  }
  if (going) going = transfer.HeadLine("\r\n");
  const api::WorkEvent work = transfer.Work();
  CheckNumber(work.contentLength);
  CheckNumber(work.rangeFirst);
  CheckNumber(work.rangeLast);
  CheckNumber(work.completeLength);

  // The body in pieces of a size the options also pick, as a connection delivers it.
  const std::size_t piece = 1 + (options >> 5) * 7;
  std::string_view remaining = body;
  while (going && !remaining.empty()) {
    const std::string_view bytes = remaining.substr(0, piece);
    remaining.remove_prefix(bytes.size());
    going = transfer.Body(bytes);
  }

  const bool sinkTakes = (options & kSink) &&
                         (work.status == 200 || (work.status == 206 && (options & kPartialAsked)));
  if (!going) {
    // Only the sink stops a transfer here, and its reason is the one reported.
    FUZZ_CHECK(sinkTakes);
    const api::HttpReply reply =
        transfer.Broken(api::Breakdown::Cut, "conexão perdida", std::chrono::seconds(1));
    FUZZ_CHECK(reply.failed && reply.failure == "recusado");
    return 0;
  }
  FUZZ_CHECK(transfer.Work().workCount == static_cast<std::int64_t>(body.size()));
  const api::HttpReply reply = transfer.Complete(false);
  FUZZ_CHECK(reply.statusReceived);
  FUZZ_CHECK(reply.status == work.status);
  FUZZ_CHECK(reply.failed == !Success(reply.status));
  if (!reply.statusLine.empty()) FUZZ_CHECK(reply.failed == !reply.failure.empty());
  if (sinkTakes) {
    FUZZ_CHECK(sink.data == body && reply.body.empty());
  } else if (Success(reply.status)) {
    FUZZ_CHECK(reply.body == body);
  } else {
    FUZZ_CHECK(reply.body.empty());
  }
  // A failing reply's body reaches the operator only as a short reason.
  FUZZ_CHECK(text::DecodeUtf8(reply.reason).size() <= api::kMaxReasonLength);
  return 0;
}
