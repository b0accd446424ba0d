// kest-import: imports every finished run of the hand-over files that is
// not imported yet, for cron or a systemd timer (docs/unattended.md).
// Exit status: 0 every run to do was imported (or there was none), 1 a run
// failed or was queued for the wizards, 2 nothing could be started (a bad
// argument or setting, the data or a hand-over file unreachable).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/lang_text.h"
#include "core/owner_key.h"
#include "core/parameters.h"
#include "core/paths.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "core/startup.h"
#include "core/warnings.h"
#include "import/handover_password.h"
#include "import/mapping_writes.h"
#include "import/unattended.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/settings/machine_store.h"
#include "platform/settings/profile.h"
#include "platform/settings/secret_input.h"
#include "platform/text/text.h"

namespace {

namespace imp = kest::import;
namespace files = kest::files;
namespace text = kest::text;
namespace settings = kest::settings;

constexpr const char* kUsage =
    "Usage: kest-import [options]\n"
    "Imports every finished run of the hand-over files that is not imported yet.\n"
    "A run of a computer already on record updates it; others become new computers.\n"
    "\n"
    "  --runs FILE          the run file (W); [Import] W= in kest.INI\n"
    "  --software FILE      the software file (WS); [Import] WSoft=\n"
    "  --devices FILE       the device file (WH); [Import] WHard=\n"
    "  --collector-ini FILE the three files as [FILES] of a dranvel.ini names them,\n"
    "                       for those the options and kest.INI leave unnamed\n"
    "  --department ID|NAME department of new computers; [Import] Department=\n"
    "  --type ID|NAME       equipment type of new computers; [Import] Type=\n"
    "  --add-new            enter unknown programs and devices into the directories\n"
    "                       and the mapping, as the wizards do without questions\n"
    "  --queue              leave a run with unknown names for the wizards (default;\n"
    "                       [Import] Unknown=add-new|queue)\n"
    "  --no-vendor-suffixes a vendor differing only by a company suffix is a new one\n"
    "                       ([Import] VendorSuffixes=0)\n"
    "  --data DIR           the data files in DIR under their default names, instead\n"
    "                       of the places the machine store names (KEST_MACHINE_STORE;\n"
    "                       run from the build tree, the store scripts/run-kest uses)\n"
    "  --ini FILE           the settings file (default: kest.INI beside the program)\n"
    "  --timeout SECONDS    wait for data files another station holds (default 10)\n"
    "  --set-handover-password\n"
    "                       imports nothing: sets the password the hand-over files\n"
    "                       are enciphered under (typed twice without echo, or the\n"
    "                       first line of standard input) and enciphers them under\n"
    "                       it; type it once at every workstation with\n"
    "                       dranvel --set-handover-password\n"
    "  --help               this text\n"
    "\n"
    "Exit status: 0 every run to do was imported, 1 a run failed or was queued,\n"
    "2 nothing could be started (arguments, settings, data or hand-over files).\n";

struct Arguments {
  imp::UnattendedOptions options;
  std::string data, ini, collectorIni;
  int vendorSuffixes = -1;  // -1: from the settings
  int unknown = -1;         // -1: from the settings, else Unknown
  bool help = false;
  bool setHandOver = false;
  std::string error;
};

Arguments Parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        a.error = std::string(arg) + " needs a value";
        return;
      }
      into = argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      a.help = true;
    } else if (arg == "--runs") {
      value(a.options.runFile);
    } else if (arg == "--software") {
      value(a.options.softwareFile);
    } else if (arg == "--devices") {
      value(a.options.deviceFile);
    } else if (arg == "--collector-ini") {
      value(a.collectorIni);
    } else if (arg == "--department") {
      value(a.options.department);
    } else if (arg == "--type") {
      value(a.options.type);
    } else if (arg == "--add-new") {
      a.unknown = static_cast<int>(imp::UnattendedOptions::Unknown::AddNew);
    } else if (arg == "--queue") {
      a.unknown = static_cast<int>(imp::UnattendedOptions::Unknown::Queue);
    } else if (arg == "--no-vendor-suffixes") {
      a.vendorSuffixes = 0;
    } else if (arg == "--set-handover-password") {
      a.setHandOver = true;
    } else if (arg == "--data") {
      value(a.data);
    } else if (arg == "--ini") {
      value(a.ini);
    } else if (arg == "--timeout") {
      std::string t;
      value(t);
      char* end = nullptr;
      const double seconds = std::strtod(t.c_str(), &end);
      if (t.empty() || *end != '\0' || seconds < 0) a.error = "--timeout needs a number of seconds";
      a.options.timeoutSeconds = seconds;
    } else {
      a.error = "unknown argument " + std::string(arg);
    }
    if (!a.error.empty()) break;
  }
  return a;
}

// A setting the command line did not give.
void FromSettings(std::string& value, const char* key) {
  if (text::Trim(value).empty()) value = kest::core::GETINI("Import", key, "", kest::core::SettingsFile);
}

// The owner password the data files were given, as kest takes it at its
// start: the station's key, which the verifier in parameter 100 admits
// (a parameter from before the key held it in clear). The parameter file
// is only read: one made here would hold the installation's password.
// False, with the message given, when the station has no password the
// parameter admits.
bool TakeDataOwner() {
  using namespace kest::core;
  DataOwner = DefaultOwnerPassword;
  files::Open(STP, files::kReadShared);
  if (files::ErrorCode() != 0) return true;
  files::Clear(STP);
  files::SetInt(STP, STP_ID, kOwnerPasswordParameter);
  files::Get(STP, STP_BY_ID);
  std::string value;
  if (files::ErrorCode() == 0) value = std::string(text::TrimRight(files::GetString(STP, STP_PAR)));
  const std::string set = OwnerKeySet(files::Name(STP));
  files::Close(STP);
  if (!IsOwnerVerifier(value)) {
    const std::string clear(text::TrimRight(text::Clip(value, kDataOwnerWidth)));
    if (!clear.empty()) DataOwner = clear;
    return true;
  }
  OwnerKey key;
  std::string unread;
  if (!ReadOwnerKey(set, key, &unread)) {
    std::fprintf(stderr, "kest-import: the station's key file %s could not be read: %s; nothing was imported\n",
                 OwnerKeyPath().c_str(), unread.c_str());
    return false;
  }
  if (key.current.empty() || !OwnerVerifierAdmits(value, key.current)) {
    std::fprintf(stderr,
                 "kest-import: this station does not have the owner password of the data files (%s): start kest "
                 "once and type it there\n",
                 OwnerKeyPath().c_str());
    return false;
  }
  DataOwner = std::string(text::TrimRight(key.current));
  std::vector<std::string> earlier = key.previous;
  earlier.push_back(std::string(text::TrimRight(DefaultOwnerPassword)));
  files::SetPreviousOwnerPasswords(&DataOwner, earlier);
  return true;
}

int SetHandOver() {
  std::string password, error;
  if (!kest::settings::ReadNewSecret("New hand-over password", &password, &error)) {
    std::fprintf(stderr, "kest-import: %s; nothing was changed\n", error.c_str());
    return imp::kImportNothing;
  }
  const imp::HandOverChange c = imp::SetHandOverPassword(password);
  ::explicit_bzero(password.data(), password.size());
  std::fprintf(stderr, "kest-import: %s\n", c.message.c_str());
  return c.code == 0 ? 0 : imp::kImportNothing;
}

// The machine store the station's kest reads, where the caller named
// none: run from the build tree, the one kest-run sets up for kest there,
// so both programs work on one data set; installed, the machine-wide one.
void TakeTheStationsStore() {
  const char* named = std::getenv(settings::kMachineStoreVariable);
  if (named != nullptr && *named != '\0') return;
#if defined(KEST_BUILD_PROGRAM_DIR) && defined(KEST_BUILD_STATION_STORE)
  std::error_code ec;
  if (std::filesystem::equivalent(kest::core::ProgramDirectory(), KEST_BUILD_PROGRAM_DIR, ec))
    ::setenv(settings::kMachineStoreVariable, KEST_BUILD_STATION_STORE, 1);
#endif
}

// Whether the data set the paths name is there: its equipment file exists.
// An import never makes a data set of its own (it would report every run
// new, beside the station's real data).
bool DataSetFound(const Arguments& a) {
  using namespace kest;
  files::Open(core::HRD, files::kReadShared);
  const int code = files::ErrorCode();
  if (code == 0) files::Close(core::HRD);
  if (code != files::kFileNotFound && code != files::kPathNotFound) return true;
  if (!a.data.empty()) {
    std::fprintf(stderr, "kest-import: there is no data set in %s (%s is missing); nothing was imported\n",
                 a.data.c_str(), core::DataFileName_HARD.c_str());
  } else {
    std::fprintf(stderr,
                 "kest-import: this station has no data set: the machine store %s names no data files that "
                 "exist (%s is missing). Set the data files up in kest (scripts/run-kest, \"Файл\" -> "
                 "\"Настройка путей к базам данных\"), or name the store with KEST_MACHINE_STORE or the folder "
                 "with --data; nothing was imported\n",
                 settings::MachineStorePath().c_str(), core::DataFileName_HARD.c_str());
  }
  return false;
}

int Run(Arguments& a) {
  using namespace kest;
  core::ProgramDir = core::PathDir(core::ProgramDirectory() + "kest", 1);
  core::LanguageFile = core::ProgramDir + std::string(core::kLanguageFileName);
  core::SettingsFile = a.ini.empty() ? core::ProgramDirectory() + std::string(core::kSettingsFileName) : a.ini;
  if (::access(core::LanguageFile.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "kest-import: the language table %s is missing\n", core::LanguageFile.c_str());
    return imp::kImportNothing;
  }
  files::SetWaitHook(runtime::BeginWait, runtime::EndWait);
  core::RegisterDeclarations();
  core::LanguageNumber = core::GetIniNumber("Interface", "Language", 1, core::SettingsFile);

  if (a.data.empty()) {
    TakeTheStationsStore();
    core::ReadDataFilePaths();
  } else {
    const std::string dir = a.data.back() == '/' ? a.data : a.data + "/";
    for (const core::DataPathValue& v : core::DataPathValues()) *v.variable = dir + std::string(v.default_name);
  }
  if (!DataSetFound(a) || !TakeDataOwner()) return imp::kImportNothing;

  imp::UnattendedOptions& o = a.options;
  FromSettings(o.runFile, "W");
  FromSettings(o.softwareFile, "WSoft");
  FromSettings(o.deviceFile, "WHard");
  if (!a.collectorIni.empty()) {
    const std::pair<std::string*, const char*> names[] = {
        {&o.runFile, "W"}, {&o.softwareFile, "WSoft"}, {&o.deviceFile, "WHard"}};
    for (const auto& [name, key] : names)
      if (text::Trim(*name).empty()) *name = settings::GetProfileString("FILES", key, "", a.collectorIni);
  }
  if (a.setHandOver) {
    if (text::Trim(o.runFile).empty() || text::Trim(o.softwareFile).empty() || text::Trim(o.deviceFile).empty()) {
      std::fprintf(stderr,
                   "kest-import: the hand-over files are not named (--runs, --software, --devices, "
                   "--collector-ini or [Import] in kest.INI); nothing was changed\n");
      return imp::kImportNothing;
    }
    kest::collector::DataFileName_W = o.runFile;
    kest::collector::DataFileName_WS = o.softwareFile;
    kest::collector::DataFileName_WH = o.deviceFile;
    return SetHandOver();
  }
  FromSettings(o.department, "Department");
  FromSettings(o.type, "Type");
  if (a.unknown < 0) {
    const std::string policy(text::Trim(core::GETINI("Import", "Unknown", "queue", core::SettingsFile)));
    if (text::KeyEqual(policy, "add-new")) {
      o.unknown = imp::UnattendedOptions::Unknown::AddNew;
    } else if (text::KeyEqual(policy, "queue")) {
      o.unknown = imp::UnattendedOptions::Unknown::Queue;
    } else {
      std::fprintf(stderr, "kest-import: [Import] Unknown=%s is neither add-new nor queue\n", policy.c_str());
      return imp::kImportNothing;
    }
  } else {
    o.unknown = static_cast<imp::UnattendedOptions::Unknown>(a.unknown);
  }
  if (a.vendorSuffixes >= 0) imp::VendorSuffixRule = a.vendorSuffixes;
  o.progressBar = ::isatty(STDERR_FILENO) == 1;
  return imp::ImportAllRuns(o, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a = Parse(argc, argv);
  if (a.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!a.error.empty()) {
    std::fprintf(stderr, "kest-import: %s\n%s", a.error.c_str(), kUsage);
    return imp::kImportNothing;
  }
  int status = imp::kImportNothing;
  kest::runtime::SetHaltHandler([](int level, const std::string& message) {
    // The warning that stops the program was printed as its line already.
    if (message.empty()) {
      std::fprintf(stderr, "kest-import: stopped after the message above\n");
    } else {
      std::fprintf(stderr, "kest-import: stopped: %s\n", message.c_str());
    }
    std::fflush(stderr);
    (void)level;
    std::_Exit(imp::kImportNothing);
  });
  // Nobody is there to answer a box: its text goes to standard error and
  // its default button answers, so no run waits for ever. The standard
  // warnings come as lines: whole, and without a button to press.
  kest::core::SetCommandLineWarnings(true);
  kest::runtime::SetMessageHandler([](const kest::runtime::MessageArgs& m) {
    std::fprintf(stderr, "kest-import: %s: %s\n", m.caption.c_str(), m.text.c_str());
    std::fflush(stderr);
    return m.defaultButton != 0 ? m.defaultButton : kest::runtime::button::Ok;
  });
  kest::runtime::RunProgram([&] { status = Run(a); });
  return status;
}
