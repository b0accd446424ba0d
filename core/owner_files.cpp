#include "core/owner_files.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/handover_password.h"
#include "core/listed_owner_files.h"
#include "core/registry_paths.h"
#include "core/parameters.h"
#include "core/window_helpers.h"
#include "core/window_texts.h"
#include "platform/files/encipher.h"
#include "platform/files/files.h"
#include "platform/files/owner_restamp.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

namespace rt = kest::runtime;

constexpr long kTitle = 8900;     // "Шифрование файлов данных"
constexpr long kRefused = 8901;   // "Файл данных пока не зашифрован, это будет сделано при следующем запуске"
constexpr long kCaption = 8902;   // the message's caption
constexpr long kDamaged = 8909;   // "Файл данных повреждён"
constexpr long kBehind = 8910;    // not written again under the current password yet, next start
constexpr long kForeign = 8911;   // under an owner password this station does not know
constexpr long kFailed = 8912;    // could not be brought under the owner password

constexpr long kNote = 8908;      // what the window is doing, and that it must not be stopped

rt::WindowDesc ProgressDesc(std::string& file, long& done) {
  rt::WindowDesc d = ProgressWindow("ENCIPHER$WINDOW", "Шифрование файлов данных(8900)", kTitle, 220, 30, "@s60", file, done);
  rt::ControlDesc& note = rt::AddControl(d, "?NOTE", rt::ControlType::String, rt::Rect{8, 6, 204, 20});
  note.text = "(8908)";
  note.textNumber = kNote;
  return d;
}

std::vector<const files::Declaration*> EncipheredFiles() {
  std::vector<const files::Declaration*> out;
  for (const files::Declaration* d : DataOwnerFiles())
    if ((d->attributes & files::kEncrypt) != 0) out.push_back(d);
  for (const files::Declaration* d : ListedOwnerFilesBehind()) out.push_back(d);  // the archive's, named by path
  return out;
}

// The import mapping and the import's marks had no owner password before:
// a file made then has no verifier and takes the current password here,
// before it is enciphered. A file under any password refuses the change
// and stays.
void GiveOwnerlessFilesTheirOwner() {
  for (const files::Declaration* d : DataOwnerFiles()) {
    const bool before = d == &HWIZ || (FindDeclaration(d->label) == nullptr && d != &HOPW);
    if (!before || d->path == nullptr || files::FileStatus(*d) != 0 ||
        !std::filesystem::exists(std::string(text::TrimRight(*d->path))))
      continue;
    files::Open(*d, files::kReadShared);
    const int code = files::ErrorCode();
    if (code == 0) files::Close(*d);
    if (code != files::kAccessDenied) continue;
    files::ChangeOwnerPassword({d}, "", DataOwner, kParameterTimeout);
  }
}

}  // namespace

void EncipherDataFiles() {
  GiveOwnerlessFilesTheirOwner();
  const std::vector<const files::Declaration*> list = EncipheredFiles();
  files::EncipherResult r;
  if (files::PlainFiles(list).empty()) {
    // Nothing to encipher: pages under a previous password catch up
    // without a window (they are few, and only after a stopped change).
    r = files::EncipherOwnerFiles(list);
  } else {
    std::string file;
    long done = 0;
    rt::Window w(ProgressDesc(file, done));
    w.Open();
    w.Display();
    r = files::EncipherOwnerFiles(list, [&](int n, int total, const std::string& name) {
      // The file's name and its place among them: the folder is the data folder.
      file = name.empty() ? std::string()
                          : std::filesystem::path(name).filename().string() + "  (" + std::to_string(n + 1) + "/" +
                                std::to_string(total) + ")";
      done = total > 0 ? 100L * n / total : 100L;
      w.Display();
    });
    w.Close();
  }
  // Another station holding a file is no fault: it is done next time.
  if (r.code == 0) return;
  using R = files::EncipherResult::Refusal;
  const long says = r.refusal == R::kInUse          ? (r.plain ? kRefused : kBehind)
                    : r.refusal == R::kWrongPassword ? kForeign
                    : r.refusal == R::kDamaged       ? kDamaged
                                                     : kFailed;
  std::string text = WindowText(says) + " (" + r.file + "): " + r.detail;
  rt::ShowMessage(text, WindowText(kCaption), rt::icon::Exclamation, rt::button::Ok);
}

}  // namespace kest::core
