#include "files/DownloadWork.h"

#include "text/Text.h"

namespace files {

void DownloadWork(session::RunContext& context, const api::WorkEvent& event) {
  // A resumed transfer shows the share of the whole file, the bytes kept from before included.
  if (event.status == 206 && event.rangeFirst >= 0 && event.completeLength > 0) {
    context.SetPercentParcial(
        static_cast<int>((event.rangeFirst + event.workCount) * 100 / event.completeLength));
    return;
  }
  if (event.status != 200) return;
  if (text::LowerCase(event.transferEncoding).find("chunked") != std::string::npos) return;
  if (event.contentLength <= 0) return;
  context.SetPercentParcial(static_cast<int>(event.workCount * 100 / event.contentLength));
}

}  // namespace files
