#include <gtest/gtest.h>

#include "RecordingUi.h"
#include "TempDir.h"
#include "files/DownloadWork.h"
#include "platform/ProcessRunner.h"

namespace {

TEST(DownloadWork, MovesThePartialBarOnlyForWholeReplies) {
  const struct {
    int status;
    const char* transferEncoding;
    std::int64_t contentLength;
    std::int64_t workCount;
    int expected;  // -1: the bar does not move
  } cases[] = {
      {200, "", 1000, 250, 25},
      {200, "", 1000, 999, 99},
      {200, "", 1000, 1000, 100},
      {200, "", 1000, 0, 0},
      {200, "Chunked", 1000, 500, -1},
      {200, "gzip, CHUNKED", 1000, 500, -1},
      {200, "", -1, 500, -1},
      {200, "", 0, 500, -1},
      {404, "", 1000, 500, -1},
      {206, "", 1000, 500, -1},
      {200, "", 5'000'000'000, 4'999'999'999, 99},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    testsupport::RecordingUi ui;
    session::Session session;
    session::RunContext context{session, ui, dir.Path(), platform::ProcessRunner::Default()};
    context.SetPercentParcial(7);
    files::DownloadWork(context, {c.status, c.transferEncoding, c.contentLength, c.workCount});
    EXPECT_EQ(context.PercentParcial(), c.expected < 0 ? 7 : c.expected)
        << c.status << " " << c.transferEncoding << " " << c.workCount;
  }
}

}  // namespace
