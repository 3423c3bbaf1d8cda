/*
 * Tests files::DownloadWork, which turns a transfer progress event into the partial percentage of
 * a RunContext. The bar moves for a 200 reply with a positive length and no chunked encoding. It
 * also moves for a 206 reply whose range gives a start and a complete length. In every other case
 * the value set beforehand stays.
 */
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
    // A value no case expects, so an unchanged 7 shows the call left the bar alone.
    context.SetPercentParcial(7);
    api::WorkEvent event;
    event.status = c.status;
    event.transferEncoding = c.transferEncoding;
    event.contentLength = c.contentLength;
    event.workCount = c.workCount;
    files::DownloadWork(context, event);
    EXPECT_EQ(context.PercentParcial(), c.expected < 0 ? 7 : c.expected)
        << c.status << " " << c.transferEncoding << " " << c.workCount;
  }
}

TEST(DownloadWork, AResumedTransferShowsTheShareOfTheWholeFile) {
  const struct {
    std::int64_t rangeFirst;
    std::int64_t completeLength;
    std::int64_t workCount;
    int expected;  // -1: the bar does not move
  } cases[] = {
      {600, 1000, 0, 60},    {600, 1000, 200, 80},
      {600, 1000, 400, 100}, {-1, 1000, 200, -1},  // no readable Content-Range
      {600, -1, 200, -1},                          // complete length unknown ("*")
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    testsupport::RecordingUi ui;
    session::Session session;
    session::RunContext context{session, ui, dir.Path(), platform::ProcessRunner::Default()};
    context.SetPercentParcial(7);
    api::WorkEvent event;
    event.status = 206;
    event.contentLength = 400;
    event.workCount = c.workCount;
    event.rangeFirst = c.rangeFirst;
    event.rangeLast = 999;
    event.completeLength = c.completeLength;
    files::DownloadWork(context, event);
    EXPECT_EQ(context.PercentParcial(), c.expected < 0 ? 7 : c.expected)
        << c.rangeFirst << " " << c.completeLength << " " << c.workCount;
  }
}

}  // namespace
