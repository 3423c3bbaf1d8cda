#pragma once

#include <ostream>

#include "CliOptions.h"
#include "session/RunContext.h"

namespace cli {

// --plan: the plan of an update run with the command line's profile, boxes and switches,
// written to out; nothing is written anywhere else. 0 when there is nothing to do, 10 when an
// update is pending, 1 on error, 2 for --database on a central server's profile.
int ShowPlan(const CliOptions& options, session::RunContext& context, std::ostream& out,
             std::ostream& err);

}  // namespace cli
