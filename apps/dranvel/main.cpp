// dranvel: collects this workstation's name, operating system, software and
// devices as one run in the hand-over files named by dranvel.ini beside it.
// Asks nothing. Ends with 0 when the run was recorded as finished (or the
// settings switch collecting off), else with 1 and one line on standard
// error saying why.
//
// dranvel --set-handover-password: keeps the hand-over password for this
// workstation (read from the terminal without echo, twice, or as the first
// line of standard input), after checking it against the hand-over files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <cstring>
#include <vector>

#include "collector/collect_workstation.h"
#include "collector/file_name.h"
#include "collector/handover_key.h"
#include "collector/live_machine.h"
#include "collector/open_data_file.h"
#include "collector/registry.h"
#include "collector/startup.h"
#include "platform/files/files.h"
#include "platform/qt/qt.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/settings/machine_store.h"
#include "platform/settings/secret_input.h"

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

int SetHandOverPassword(const std::string& program) {
  std::string password, error;
  if (!kest::settings::ReadNewSecret("New hand-over password", &password, &error)) {
    std::fprintf(stderr, "dranvel: %s; nothing was stored\n", error.c_str());
    return 1;
  }
  std::string message;
  const int status =
      kest::collector::SetHandOverPassword(kest::collector::SettingsPathFor(program), password, &message);
  ::explicit_bzero(password.data(), password.size());
  std::fprintf(stderr, "dranvel: %s\n", message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--set-handover-password") return SetHandOverPassword(ProgramPath(argv[0]));
  {
    // A key file that cannot be read matters only for enciphered files: the
    // run tells it when it meets one (collector::HandOverKeyProblem).
    kest::collector::HandOverKey key;
    kest::collector::ReadHandOverKey(key);
    kest::collector::UseHandOverKey(key);
  }
  // Unattended runs have no display: draw off screen rather than fail, and
  // let no message box wait for a person who is not there.
  const bool headless = std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
  if (headless) {
    // The minimal platform keeps no font database: an unattended run
    // reads no fonts and needs no font cache of its user.
    setenv("QT_QPA_PLATFORM", "minimal", 0);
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

  // The run works on one thread: one server session serves its statements,
  // transactions and open modes, so a workstation takes one of the server's
  // slots, and a refusal for want of one is waited out.
  kest::files::UseOneServerSession(true);
  kest::files::SetServerConnectRetry(
      kest::collector::ServerRetrySeconds(kest::collector::SettingsPathFor(program)) * 1000);
  kest::collector::PrepareCollector();
  kest::runtime::RegisterProcedure("Collect:Workstation", [&] {
    kest::collector::CollectWorkstation(program, registry);
  });
  kest::qt::RunWithQt(argc, argv, "Collect:Workstation");
  const int status = kest::collector::ExitStatus();
  for (const std::string& p : problems) std::fprintf(stderr, "dranvel: %s\n", p.c_str());
  if (!kest::collector::ThisRun.note.empty()) std::fprintf(stderr, "dranvel: %s\n", kest::collector::ThisRun.note.c_str());
  if (status != 0 && !kest::collector::ThisRun.reason.empty()) {
    std::fprintf(stderr, "dranvel: %s\n", kest::collector::ThisRun.reason.c_str());
  }
  return status;
}
