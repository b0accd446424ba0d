/*
 * Turns hand-over files into text by walking each through its first key, one line per record.
 * String fields pass through AppendShown, numbers through std::to_string. files::ErrorCode() is
 * read right after the open and after each Next, and steers both the early return and the loop.
 */
#include "collector/dump.h"

#include "collector/handover/handover_files.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::collector {
namespace {

// Files written before their texts were cleaned, or by another writer, may
// hold control characters; on a terminal they would act, not show.
void AppendShown(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    // Unsigned first: as a signed char, a byte of 80h or more would be negative, pass the < 0x20
    // test and index kHex below zero.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string DumpFile(const files::Declaration& file) {
  std::string out;
  // A file the caller already has open is read through that opening and left open at the end.
  const bool was_open = files::FileStatus(file) != 0;
  if (!was_open) {
    files::Open(file, files::kReadShared);
    if (files::ErrorCode() != files::kNoError) {
      return "cannot open (" + std::to_string(files::ErrorCode()) + ")\n";
    }
  }
  files::Set(file, file.keys.front().name);
  for (files::Next(file); files::ErrorCode() == files::kNoError; files::Next(file)) {
    bool first = true;
    for (const files::FieldDecl& f : file.fields) {
      if (!first) out += ' ';
      first = false;
      // "W:ID" gives "ID"; a name without ':' stays whole, since npos + 1 wraps to 0.
      const std::string_view name = std::string_view(f.name).substr(std::string_view(f.name).find(':') + 1);
      out += name;
      out += '=';
      if (f.type == files::FieldType::String) {
        out += '"';
        AppendShown(out, text::TrimRight(files::GetString(file, f.name)));
        out += '"';
      } else {
        out += std::to_string(files::GetInt(file, f.name));
      }
    }
    out += '\n';
  }
  if (!was_open) files::Close(file);
  return out;
}

std::string DumpHandoverFiles() {
  std::string out;
  for (const files::Declaration* file : {&W, &WS, &WH}) {
    out += "[";
    out += file->label;
    out += "]\n";
    out += DumpFile(*file);
  }
  return out;
}

}  // namespace kest::collector
