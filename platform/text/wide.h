// UTF-8 and the wide (UTF-16) strings of Windows' W calls: for the files
// that talk to Windows (*_win.cpp) alone.
#pragma once

#include <string>
#include <string_view>

namespace kest::text {

// Invalid sequences become U+FFFD on either way.
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The text of a Windows error code (GetLastError) in UTF-8, without its
// line end, followed by " (code)".
std::string SystemErrorText(unsigned long code);

}  // namespace kest::text
