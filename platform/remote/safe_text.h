#pragma once
// Text from outside (a path, a name, an argument) made fit for an answer or a
// log line, which must be valid UTF-8 and one line.
// Used inside the server only.
#include <string>
#include <string_view>

#include "plain_text.h"

namespace orv::remote {

// The code pages' one form (see plain_text.h), which the domain shares.
using text::kSafeTextLimit;
using text::SafeText;

// The text itself when it is valid UTF-8; otherwise SafeText of all of it.
std::string ValidUtf8(std::string_view text);

// True for valid UTF-8 without NUL: what a text argument may hold (a NUL
// would cut the text short in C; other control characters are data, e.g. the
// separators of the app's XML).
bool IsPlainText(std::string_view text);

}  // namespace orv::remote
