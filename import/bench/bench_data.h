// What the import's benchmarks share: a directory of their own that every
// data file lies in, files filled in one transaction, and the directory
// dropped at the end.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"

namespace kest::import::bench {

// A fresh empty directory in the temporary folder, named for the
// benchmark and the process.
inline std::string FreshDir(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kest-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string() + "/";
}

// A fresh directory that holds every data file, the settings file and the
// language file.
inline std::string FreshDataDir(const std::string& name) {
  const std::string dir = FreshDir(name);
  for (const auto& v : core::DataPathValues()) *v.variable = dir + std::string(v.default_name);
  core::SettingsFile = dir + "kest.INI";
  core::LanguageFile = dir + "resource.dat";
  return dir;
}

// A data file created and filled by rows in one transaction.
inline void Fill(const files::Declaration& d, const std::function<void()>& rows) {
  files::Create(d);
  files::Open(d, files::kShared);
  files::Logout(30, {&d});
  rows();
  files::Commit();
  files::Close(d);
}

// A wizard run in a driver of its own: before drives it up to the timed
// press, which is timed until everything settled; then "Готово". Gives the
// seconds of the timed step; answer is the wizard's answer.
inline double TimeWizardStep(long (*wizard)(long), const char* label,
                             const std::function<void(runtime::HeadlessDriver&, runtime::WindowId)>& before,
                             const char* timed, long& answer) {
  runtime::HeadlessDriver drv;
  answer = 0;
  drv.Start([&] { answer = wizard(0); });
  drv.Settle();
  const runtime::WindowId w = drv.Find(label);
  before(drv, w);
  const auto start = std::chrono::steady_clock::now();
  drv.Press(w, timed);
  drv.Settle(std::chrono::seconds(300));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  drv.Press(w, "?FINISH");
  drv.WaitAllEnded();
  return took;
}

// The end of the benchmarks: the files every thread shares closed, the
// directory removed.
inline void DropDataDir(const std::string& dir) {
  files::Close(core::ID);
  files::Close(core::STR);
  std::filesystem::remove_all(dir);
}

}  // namespace kest::import::bench
