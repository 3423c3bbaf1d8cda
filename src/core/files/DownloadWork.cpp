#include "files/DownloadWork.h"

#include "text/Text.h"

namespace files {

void DownloadWork(session::RunContext& context, const api::WorkEvent& event) {
  if (event.status != 200) return;
  if (text::LowerCase(event.transferEncoding).find("chunked") != std::string::npos) return;
  if (event.contentLength <= 0) return;
  context.SetPercentParcial(static_cast<int>(event.workCount * 100 / event.contentLength));
}

}  // namespace files
