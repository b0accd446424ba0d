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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/dranvel/program.h"
#include "collector/collect_workstation.h"
#include "collector/file_name.h"
#include "collector/handover_key.h"
#include "collector/live_source.h"
#include "collector/open_data_file.h"
#include "collector/registry.h"
#include "collector/startup.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/settings/machine_store.h"
#include "platform/settings/secret_input.h"
#include "platform/text/system.h"

namespace {

// The directory the program lies in, with its closing separator ("" for the
// current one): the window's pictures are shipped there.
std::string ProgramDir(const std::string& program) {
  const std::size_t slash = program.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

// A configured store file describes the workstation; otherwise the machine
// itself is shown.
std::shared_ptr<kest::settings::StoreSource> MachineSource(const std::string& program,
                                                          std::vector<std::string>* problems) {
  const std::string store = kest::text::GetEnv(kest::settings::kMachineStoreVariable).value_or(std::string());
  if (!store.empty()) return std::make_shared<kest::settings::FileStoreSource>(store, /*read_only=*/true);
  return kest::collector::LiveSource(kest::collector::SettingsPathFor(program), problems);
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
  kest::text::Wipe(password);
  std::fprintf(stderr, "dranvel: %s\n", message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = dranvel::ProgramPath(argv[0]);
  if (argc == 2 && std::string_view(argv[1]) == "--set-handover-password") return SetHandOverPassword(program);
  {
    // A key file that cannot be read matters only for enciphered files: the
    // run tells it when it meets one (collector::HandOverKeyProblem).
    kest::collector::HandOverKey key;
    kest::collector::ReadHandOverKey(key);
    kest::collector::UseHandOverKey(key);
  }
  // Unattended runs have no display: let no message box wait for a person
  // who is not there. What the run says goes to standard error, one line
  // each, and (on Windows) into the log.
  const bool unattended = dranvel::Unattended();
  std::vector<std::string> said;
  dranvel::PrepareRun(unattended);
  if (unattended) {
    kest::runtime::SetMessageHandler([&said](const kest::runtime::MessageArgs& m) {
      said.push_back("dranvel: " + m.caption + ": " + m.text);
      return kest::collector::AnswerUnattended(m, stderr);
    });
  }
  kest::runtime::SetResourceDir(ProgramDir(program));
  std::vector<std::string> problems;  // parts of the machine left out, and why
  const std::shared_ptr<kest::settings::StoreSource> source = MachineSource(program, &problems);
  kest::settings::SetMachineSource(source);
  const kest::collector::StoreRegistry registry(*source);

  // The run works on one thread: one server session serves its statements,
  // transactions and open modes, so a workstation takes one of the server's
  // slots, and a refusal for want of one is waited out, as is every other
  // wait on the server. Its rows are its own: it holds no open modes there,
  // and its role needs no right to the server's locks.
  kest::files::UseOneServerSession(true);
  kest::files::SetNoServerOpenModes(true);
  kest::files::SetServerWait(
      kest::collector::ServerRetrySeconds(kest::collector::SettingsPathFor(program)) * 1000);
  kest::collector::PrepareCollector();
  kest::runtime::RegisterProcedure("Collect:Workstation", [&] {
    kest::collector::CollectWorkstation(program, registry);
  });
  dranvel::RunProcedure(argc, argv, "Collect:Workstation", unattended);
  const int status = kest::collector::ExitStatus();
  auto say = [&said](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    said.push_back(line);
  };
  for (const std::string& p : problems) say("dranvel: " + p);
  if (!kest::collector::ThisRun.note.empty()) say("dranvel: " + kest::collector::ThisRun.note);
  if (status != 0 && !kest::collector::ThisRun.reason.empty()) say("dranvel: " + kest::collector::ThisRun.reason);
  dranvel::Report(program, unattended, status, said);
  return status;
}
