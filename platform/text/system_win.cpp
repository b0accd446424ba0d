/*
 * Exchanges UTF-8 for the wide strings of Windows, and reads the environment, wipes memory and
 * words system errors on top of that.
 */
#include <windows.h>

#include <cstdlib>

#include "platform/text/system.h"
#include "platform/text/wide.h"

namespace kest::text {

std::optional<std::string> GetEnv(const char* name) {
  const wchar_t* v = ::_wgetenv(Wide(name).c_str());
  if (v == nullptr) return std::nullopt;
  return Narrow(v);
}

void Wipe(void* data, std::size_t size) { ::SecureZeroMemory(data, size); }

std::wstring Wide(std::string_view utf8) {
  // The conversion call treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call, given no buffer, only counts the wide units; the second fills a string of that
  // size. A failed count gives an empty string.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string SystemErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n > 0 ? Narrow(std::wstring_view(buffer, n)) : std::string();
  // FormatMessageW allocated the buffer, so it is freed here, after Narrow has copied the text
  // out.
  if (buffer != nullptr) ::LocalFree(buffer);
  // The message's own ending is cut so the code can follow on the same line: "Text.\r\n" with code
  // 2 becomes "Text (2)".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "ошибка Windows";
  return text + " (" + std::to_string(code) + ")";
}

}  // namespace kest::text
