#pragma once

#include "api/HttpSession.h"
#include "session/RunContext.h"

namespace files {

// Follows a transfer on the partial progress bar: a 200 reply of known length that is not sent
// in chunks moves it to the share of the body read so far; the part of a resumed transfer, to
// the share of the whole file that is there.
void DownloadWork(session::RunContext& context, const api::WorkEvent& event);

}  // namespace files
