#pragma once
// Where the program's warnings go: a failure the caller is answered with but
// an operator must also see (a row another transaction kept locked). The
// Apache module sends them to the server's error log, the service to its own
// log; without a sink they are dropped.
#include <functional>
#include <string_view>

namespace orv {

using TWarningSink = std::function<void(std::string_view)>;

// Replaces the sink (none: warnings are dropped); any thread may warn meanwhile.
void SetWarningSink(TWarningSink sink);

// One warning line; never throws.
void LogWarning(std::string_view text);

}  // namespace orv
