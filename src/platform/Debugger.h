// Whether a debugger is attached to this process.
#pragma once

namespace kavex::Debugger {

// True when /proc/self/status names a tracer (TracerPid not 0). Unreadable
// status counts as no debugger.
bool IsPresent();

} // namespace kavex::Debugger
