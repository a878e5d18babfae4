// A whole run of vexlink once its command line is parsed: the checks that
// need the file system, the component set up as the options say, and each
// URL's transaction in turn on one Http object.
#pragma once

#include "tools/vexlink/Options.h"

namespace vexlink_cli {

// The exit status of the run: that of the first transaction that failed.
int runTransfers(const Options& options);

}  // namespace vexlink_cli
