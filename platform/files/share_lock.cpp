// What the open modes' locks of both systems share (share_lock.h).
#include "platform/files/share_lock.h"

#include <utility>

#include "platform/text/text.h"

namespace kest::files::detail {

std::int64_t ShareTableBase(const std::string& table) {
  std::uint32_t h = 2166136261u;  // FNV-1a of the folded name: tables ignore case
  // Unsigned bytes keep a UTF-8 byte above 127 from being sign-extended before the XOR.
  for (unsigned char c : text::FoldKey(table)) {
    h ^= c;
    h *= 16777619u;
  }
  // Bases run from 16 to 524176 in steps of 8, so the four bytes of one table never reach the next
  // base or the guard at byte 0. Names with the same remainder share a base and conflict like one
  // table.
  return 16 + static_cast<std::int64_t>(h % 65521u) * 8;
}

// Mode 0x12 gives access 2 and sharing 0x10, so all four are set; 0x40 denies nothing.
ShareWants WantsOf(int mode) {
  const int access = mode & 0x0F;
  const int share = mode & 0xF0;
  ShareWants w;
  w.reads = access == 0 || access == 2;
  w.writes = access == 1 || access == 2;
  w.deny_read = share == 0x10 || share == 0x30;
  w.deny_write = share == 0x10 || share == 0x20;
  return w;
}

std::string LockFileName(const std::string& database) { return database + "-lock"; }
std::string PresenceFileName(const std::string& database) { return database + "-users"; }

int ShareLock::Acquire(const std::string& database, const std::string& table, int mode, std::string* why) {
  Release();
  // Reset here and not in Take, which calls itself again and counts its retries in this field.
  renamed_ = 0;
  unusable_ = false;
  std::string reason;
  const int code = Take(database, table, mode, &reason);
  if (why != nullptr) *why = std::move(reason);
  return code;
}

}  // namespace kest::files::detail
