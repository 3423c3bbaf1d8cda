#pragma once

#include "api/HttpSession.h"
#include "session/RunContext.h"

namespace files {

// Follows a transfer on the partial progress bar: only a 200 reply of known length that is
// not sent in chunks moves it, to the share of the body read so far.
void DownloadWork(session::RunContext& context, const api::WorkEvent& event);

}  // namespace files
