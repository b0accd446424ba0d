// dranvel: collects this workstation's name, operating system, software and
// devices as one run in the hand-over files named by dranvel.ini beside it.
// Takes no arguments and asks nothing. Ends with 0 when the run was recorded
// as finished (or the settings switch collecting off), else with 1 and one
// line on standard error saying why.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "collector/collect_workstation.h"
#include "collector/file_name.h"
#include "collector/live_machine.h"
#include "collector/registry.h"
#include "collector/startup.h"
#include "platform/qt/qt.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/settings/machine_store.h"

namespace {

std::string ProgramPath(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.string();
  return argv0 ? argv0 : "dranvel";
}

// The directory the program lies in, with its closing slash ("" for the
// current one): the window's pictures are shipped there.
std::string ProgramDir(const std::string& program) {
  const std::filesystem::path dir = std::filesystem::path(program).parent_path();
  return dir.empty() ? std::string() : (dir / "").string();
}

// A configured store file describes the workstation; otherwise the machine
// itself is shown.
std::shared_ptr<kest::settings::StoreSource> MachineSource(const std::string& program,
                                                          std::vector<std::string>* problems) {
  const char* store = std::getenv(kest::settings::kMachineStoreVariable);
  if (store != nullptr && *store != '\0') {
    return std::make_shared<kest::settings::FileStoreSource>(store, /*read_only=*/true);
  }
  auto live = std::make_shared<kest::collector::LiveMachineSource>(
      kest::collector::LiveOptionsFromSettings(kest::collector::SettingsPathFor(program)));
  *problems = live->problems();
  return live;
}

}  // namespace

int main(int argc, char** argv) {
  // Unattended runs have no display: draw off screen rather than fail, and
  // let no message box wait for a person who is not there.
  const bool headless = std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
  if (headless) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Standard error carries the collector's own messages only, not the
    // toolkit's remarks about the off-screen platform.
    setenv("QT_LOGGING_RULES", "*=false", 1);
    kest::runtime::SetMessageHandler(
        [](const kest::runtime::MessageArgs& m) { return kest::collector::AnswerUnattended(m, stderr); });
  }
  const std::string program = ProgramPath(argv[0]);
  kest::runtime::SetResourceDir(ProgramDir(program));
  std::vector<std::string> problems;  // parts of the machine left out, and why
  const std::shared_ptr<kest::settings::StoreSource> source = MachineSource(program, &problems);
  kest::settings::SetMachineSource(source);
  const kest::collector::StoreRegistry registry(*source);

  kest::collector::PrepareCollector();
  kest::runtime::RegisterProcedure("Collect:Workstation", [&] {
    kest::collector::CollectWorkstation(program, registry);
  });
  kest::qt::RunWithQt(argc, argv, "Collect:Workstation");
  const int status = kest::collector::ExitStatus();
  for (const std::string& p : problems) std::fprintf(stderr, "dranvel: %s\n", p.c_str());
  if (status != 0 && !kest::collector::ThisRun.reason.empty()) {
    std::fprintf(stderr, "dranvel: %s\n", kest::collector::ThisRun.reason.c_str());
  }
  return status;
}
