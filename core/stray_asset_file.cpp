#include "core/stray_asset_file.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/paths.h"
#include "core/registry_paths.h"
#include "core/window_texts.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;

constexpr double kMoveTimeout = 10;  // seconds, as for the other moves of many records
constexpr long kNotMoved = 8913;     // the records stay beside the program until the next start
constexpr long kCaption = 22;

std::string StrayAssetPath;  // the asset file beside the program

const files::Declaration& Stray() {
  static const files::Declaration d = [] {
    files::Declaration s = SecondDeclaration(AST, "SAST", "StrayAsset");
    s.path = &StrayAssetPath;
    s.attributes &= ~files::kCreate;  // never made: only read, then removed
    return s;
  }();
  return d;
}

// The same file under two spellings ("./asset.tps", a link) is no move.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

std::string FieldPart(std::string_view name) { return std::string(name.substr(name.find(':'))); }

struct Closer {
  bool stray = false, asset = false;
  ~Closer() {
    if (files::InTransaction()) files::Rollback();
    if (stray) files::Close(Stray());
    if (asset) FileClose_AST();
  }
};

}  // namespace

StrayAssetMove MoveStrayAssetFile() {
  StrayAssetMove out;
  StrayAssetPath = ProgramPath(kAssetFileName);
  out.file = StrayAssetPath;
  const std::string target(text::TrimRight(DataFileName_ASSET));
  std::error_code ec;
  if (!fs::is_regular_file(StrayAssetPath, ec) || SameFile(StrayAssetPath, target)) return out;

  const files::Declaration& stray = Stray();
  Closer closer;
  // Nobody writes it while its records move: an earlier station still
  // using it refuses the move for now.
  files::Open(stray, files::kExclusive);
  if (files::ErrorCode() != 0) {
    out.code = files::ErrorCode();
    out.detail = files::ErrorText() + " " + files::FileErrorText();
    return out;
  }
  closer.stray = true;
  if (FileOpen_AST() != 0) {
    out.code = files::ErrorCode() != 0 ? files::ErrorCode() : files::kAccessDenied;
    out.detail = files::ErrorText() + " " + target;
    return out;
  }
  closer.asset = true;

  files::Logout(kMoveTimeout, {&AST});
  if (files::ErrorCode() != 0) {
    out.code = files::ErrorCode();
    out.detail = files::ErrorText() + " " + target;
    return out;
  }
  std::vector<std::pair<files::FieldRef, files::FieldRef>> fields;  // stray -> data set
  for (const files::FieldDecl& f : AST.fields)
    fields.emplace_back(files::FindField(stray, "SAST" + FieldPart(f.name)), files::FindField(AST, f.name));

  files::Set(stray);
  for (;;) {
    files::Next(stray);
    if (files::ErrorCode() == files::kNoRecord) break;
    if (files::ErrorCode() != 0) {
      out.code = files::ErrorCode();
      out.detail = files::ErrorText() + " " + StrayAssetPath;
      return out;
    }
    // The item's record in the data set's file: one there already is
    // either this one (a move stopped after its commit) or another
    // station's, which stays.
    files::Clear(AST);
    files::SetInt(AST, AST_HID, files::GetInt(stray, "SAST:HID"));
    files::Get(AST, AST_BY_HID);
    if (files::ErrorCode() == 0) {
      bool equal = true;
      for (const auto& [from, to] : fields) equal = equal && files::GetValue(from) == files::GetValue(to);
      if (!equal) ++out.conflicts;
      continue;
    }
    if (files::ErrorCode() != files::kNotFound) {
      out.code = files::ErrorCode();
      out.detail = files::ErrorText() + " " + target;
      return out;
    }
    files::Clear(AST);
    for (const auto& [from, to] : fields) files::SetValue(to, files::GetValue(from));
    files::Add(AST);
    if (files::ErrorCode() == files::kDuplicateKey) {
      ++out.conflicts;  // its inventory number is another item's there
      continue;
    }
    if (files::ErrorCode() != 0) {
      out.code = files::ErrorCode();
      out.detail = files::ErrorText() + " " + target;
      return out;
    }
    ++out.moved;
  }
  files::Commit();
  if (files::ErrorCode() != 0) {
    out.code = files::ErrorCode();
    out.detail = files::ErrorText() + " " + target;
    return out;
  }
  files::Close(stray);
  closer.stray = false;
  if (out.conflicts != 0) return out;
  const int removed = files::RemoveDataFile(StrayAssetPath);
  out.removed = removed == 0;
  if (removed != 0) {
    out.code = removed;
    out.detail = files::ErrorText() + " " + StrayAssetPath;
  }
  return out;
}

void MoveStrayAssetFileAtStart() {
  const StrayAssetMove m = MoveStrayAssetFile();
  if (m.code == 0 && m.conflicts == 0) return;
  std::string text = WindowText(kNotMoved) + " (" + m.file + ")";
  if (m.code != 0) text += ": " + m.detail;
  rt::ShowMessage(text, WindowText(kCaption), rt::icon::Exclamation, rt::button::Ok);
}

}  // namespace kest::core

