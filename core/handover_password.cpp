/*
 * Keeps the hand-over passwords in one HOPW record. ReadHandOverPasswords opens the table, finds
 * the record by its fixed ID and turns the hex fields back into bytes; PutHandOverPasswords only
 * fills the record buffer and leaves the write to its caller. The path must be set before an open,
 * because the declaration points at g_path.
 */
#include "core/handover_password.h"

#include <string_view>
#include <utility>

#include "core/data_dictionary.h"
#include "core/paths.h"
#include "core/registry_paths.h"
#include "platform/files/files.h"
#include "platform/settings/file_io.h"
#include "platform/text/text.h"

namespace kest::core {

std::string DataFileName_HOPW;

namespace {

namespace io = kest::settings::detail;

std::string g_path;

// Every password in hex, the earlier ones separated by blanks: no
// password can break the layout.
std::string Unhexed(std::string_view field) {
  std::string out;
  // A failed decode gives an empty string, so no half-decoded password gets out.
  if (!io::FromHex(text::Trim(field), out)) out.clear();
  return out;
}

}  // namespace

const files::Declaration HOPW{
    .label = "HOPW",
    .message_name = "HandOver",
    .path = &g_path,
    .attributes = files::kOwner | files::kEncrypt | files::kCreate | files::kThread,
    .owner = &DataOwner,
    .fields = {{.name = "HOPW:ID", .type = files::FieldType::Long},
               {.name = "HOPW:CURRENT", .type = files::FieldType::String, .size = 2 * kHandOverPasswordWidth},
               {.name = "HOPW:EARLIER", .type = files::FieldType::String, .size = kHandOverEarlierWidth}},
    .blobs = {},
    .keys = {{.name = "HOPW:BY_ID", .flags = files::kPrimary | files::kNoCase, .components = {"HOPW:ID"}}}};

const std::string& HandOverPasswordPath() {
  // The result refers to g_path itself, so a later call changes what an earlier caller still
  // holds.
  g_path = text::Trim(DataFileName_HOPW).empty() ? PathDir(DataFileName_HARD, 1) + "hopass.tps" : DataFileName_HOPW;
  return g_path;
}

int ReadHandOverPasswords(HandOverPasswords& out) {
  out = {};
  HandOverPasswordPath();
  const bool wasOpen = files::FileStatus(HOPW) != 0;
  files::Open(HOPW, files::kReadShared);
  if (files::ErrorCode() == files::kFileNotFound) return 0;
  if (files::ErrorCode() != 0) return files::ErrorCode();
  files::Clear(HOPW);
  files::SetInt(HOPW, "HOPW:ID", kHandOverPasswordRecord);
  files::Get(HOPW, "HOPW:BY_ID");
  int code = files::ErrorCode();
  if (code == 0) {
    out.current = Unhexed(files::GetString(HOPW, "HOPW:CURRENT"));
    const std::string earlier = files::GetString(HOPW, "HOPW:EARLIER");
    std::size_t from = 0;
    while (from < earlier.size()) {
      std::size_t blank = earlier.find(' ', from);
      if (blank == std::string::npos) blank = earlier.size();
      if (std::string one = Unhexed(std::string_view(earlier).substr(from, blank - from)); !one.empty())
        out.previous.push_back(std::move(one));
      // With no blank left, this passes the end and stops the loop; two blanks in a row give an
      // empty piece, which is skipped above.
      from = blank + 1;
    }
  } else if (code == files::kNotFound || code == files::kNoRecord) {
    code = 0;
  }
  if (!wasOpen) files::Close(HOPW);
  return code;
}

void PutHandOverPasswords(const HandOverPasswords& in) {
  files::SetInt(HOPW, "HOPW:ID", kHandOverPasswordRecord);
  files::SetString(HOPW, "HOPW:CURRENT", io::ToHex(in.current));
  std::string earlier;
  for (const std::string& p : in.previous) {
    // Stops at the first password that does not fit, so the oldest are dropped. With 64-byte
    // passwords, seven take 7 * 128 + 6 = 902 characters; the eighth passes at 902 + 128 + 1 =
    // 1031 of 1032, a ninth does not.
    if (earlier.size() + 2 * p.size() + 1 > kHandOverEarlierWidth) break;
    if (!earlier.empty()) earlier += ' ';
    earlier += io::ToHex(p);
  }
  files::SetString(HOPW, "HOPW:EARLIER", earlier);
}

}  // namespace kest::core
