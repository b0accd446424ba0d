// A new secret typed for a command (a password set from the command line).
#pragma once

#include <string>

namespace kest::settings {

// Reads it from the terminal without echo, asked twice (the prompt and
// "<prompt> again" on standard error), or, when standard input is no
// terminal, as its first line (a script or a pipe). False, with why in
// error, when the two entries differ, nothing was given or the input
// ended.
bool ReadNewSecret(const std::string& prompt, std::string* secret, std::string* error);

// A secret asked for once (one the command checks itself): typed at the
// terminal without echo, or the first line of standard input when that is
// no terminal. False, with why in error, when nothing was given.
bool ReadSecret(const std::string& prompt, std::string* secret, std::string* error);

}  // namespace kest::settings
