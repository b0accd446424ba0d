#include "core/owner_files.h"

#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/parameters.h"
#include "core/window_texts.h"
#include "platform/files/encipher.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

namespace rt = kest::runtime;

constexpr long kTitle = 8900;     // "Шифрование файлов данных"
constexpr long kRefused = 8901;   // "Файл не зашифрован, он будет зашифрован при следующем запуске"
constexpr long kCaption = 8902;   // the message's caption

rt::WindowDesc ProgressDesc(std::string& file, long& done) {
  rt::WindowDesc d;
  d.label = "ENCIPHER$WINDOW";
  d.kind = rt::WindowKind::Plain;
  d.title = "Шифрование файлов данных(8900)";
  d.titleNumber = kTitle;
  d.at = rt::Rect{0, 0, 200, 44};
  d.centered = true;
  d.systemMenu = false;
  rt::ControlDesc& s = rt::AddControl(d, "?FILE", rt::ControlType::String, rt::Rect{8, 6, 184, 10});
  s.picture = "@s60";
  s.variable = rt::Bind(file);
  rt::ControlDesc& p = rt::AddControl(d, "?PROGRESS1", rt::ControlType::Progress, rt::Rect{8, 22, 184, 10});
  p.rangeLow = 0;
  p.rangeHigh = 100;
  p.variable = rt::Bind(done);
  return d;
}

std::vector<const files::Declaration*> EncipheredFiles() {
  std::vector<const files::Declaration*> out;
  for (const files::Declaration* d : DataOwnerFiles())
    if ((d->attributes & files::kEncrypt) != 0) out.push_back(d);
  return out;
}

}  // namespace

void EncipherDataFiles() {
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
      file = name;
      done = total > 0 ? 100L * n / total : 100L;
      w.Display();
    });
    w.Close();
  }
  // Another station holding a file is no fault: it is done next time.
  if (r.code == 0) return;
  std::string text = WindowText(kRefused) + " (" + r.file + "): " + r.detail;
  rt::ShowMessage(text, WindowText(kCaption), rt::icon::Exclamation, rt::button::Ok);
}

}  // namespace kest::core
