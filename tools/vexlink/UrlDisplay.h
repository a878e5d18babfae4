// URLs as vexlink shows them in its messages: without the user information
// ("user:password@") that a command line may carry, so that a password never
// reaches a terminal or a log through an error line.
#pragma once

#include <string>

namespace vexlink_cli {

// The URL with the user information of its authority removed
// ("http://alice:secret@host/x" gives "http://host/x"); other URLs unchanged.
std::string withoutUserInformation(const std::string& url);

}  // namespace vexlink_cli
