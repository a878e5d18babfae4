// Text that came from a server (a reason phrase, a header, the trace that
// quotes them), made fit to show a person: a control character other than a
// tab is written as \xNN, never sent to the terminal, where it could move the
// cursor, retitle the window or ring the bell.
#pragma once

#include <string>

namespace vexlink_cli {

// Every control character but a tab escaped.
std::string printableServerText(const std::string& text);
// The same over lines: their line ends ("\r\n" or "\n") stay.
std::string printableServerLines(const std::string& text);

}  // namespace vexlink_cli
