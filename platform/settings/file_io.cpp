/*
 * Keeps the state shared by the whole process, a warning sink under a mutex and an atomic lock
 * wait, beside a stateless hex codec.
 */
#include "platform/settings/file_io.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace kest::settings::detail {

namespace {

std::mutex g_warn_mutex;
// Allocated on first use and never deleted, so a warning issued while static objects are being
// destroyed still finds a live function.
std::function<void(const std::string&)>& WarningSink() {
  static auto* sink = new std::function<void(const std::string&)>;
  return *sink;
}

}  // namespace

void SetWarningSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(g_warn_mutex);
  WarningSink() = std::move(sink);
}

void Warn(const std::string& text) {
  // The sink runs with the mutex held, so it must not call Warn or SetWarningSink itself: the
  // mutex is not recursive.
  std::lock_guard lock(g_warn_mutex);
  if (WarningSink()) {
    WarningSink()(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

namespace {
std::atomic<int> g_lock_wait_ms{5000};
}  // namespace

int LockWaitMs() { return g_lock_wait_ms.load(); }
void SetLockWaitMs(int milliseconds) { g_lock_wait_ms.store(milliseconds); }

std::string ToHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned keeps both indexes within 0..15: byte 0xAF picks digits[10] and digits[15], giving
  // "af".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool FromHex(std::string_view hex, std::string& out) {
  out.clear();
  if (hex.size() % 2 != 0) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

}  // namespace kest::settings::detail
