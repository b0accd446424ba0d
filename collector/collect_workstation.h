// Collect:Workstation, the collector's one procedure: its progress window
// and the six-step run that appends one run to W, WS and WH.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "collector/registry.h"

namespace kest::collector {

inline constexpr const char* kCollectorTitle = "Сбор сведений о рабочей станции";
inline constexpr const char* kTrademarkLine = "dranvel";
inline constexpr const char* kVersion = "1.0.0101";
inline constexpr long kBuildNumber = 101;

// The message about a workstation description that cannot be read.
inline constexpr const char* kMachineUnreadable = "Описание рабочей станции не прочитано: ";

// Step texts, in order.
inline constexpr const char* kStepTexts[6] = {
    "Чтение конфигурации...",
    "Открытие файлов...",
    "Генерация первичного ключа...",
    "Опрос программного обеспечения...",
    "Опрос оборудования компьютера...",
    "Завершение...",
};

// Run state, process-wide (the collector has one thread).
struct RunState {
  std::string settings_path;  // STRING(1024)
  std::int32_t run_id = 0;
  std::string action;         // ACTION, STRING(80): the current step
  int step = 0;               // 1..6 once a step began; how far the last run came
  bool finished = false;      // step 6 rewrote the run as finished
  bool switched_off = false;  // [CFG] HALT was not 0: nothing to do, by choice
  std::string reason;         // why no run was finished, when no message said it
  std::string note;           // what the run changed of what it read (a name shortened)
};
extern RunState ThisRun;

// Opens the window, runs the six steps with the settings file beside
// program_path and the registry view given, and closes the window. Always
// returns (apart from the program stops of the file opening); ThisRun says
// how far it came and, when nothing finished, why.
void CollectWorkstation(std::string_view program_path, const Registry& registry);

// The three hand-over files dranvel.ini at ini names ([FILES] W, WHard,
// WSoft), into their name variables; false when one of them is not named.
bool TakeHandOverNames(const std::string& ini);

// [SERVER] RetrySeconds of dranvel.ini at ini: how long a connection the
// server refuses for want of a free slot (or while it starts up or shuts
// down) is tried again before the run fails. A whole number of seconds
// from 0 to 86400; missing or anything else gives 300.
inline constexpr int kDefaultRetrySeconds = 300;
int ServerRetrySeconds(const std::string& ini);

// The steps themselves, without the window (the procedure calls this).
void RunCollector(std::string_view program_path, const Registry& registry,
                  void (*show_step)(void* context), void* context);

// 0 when the last run finished, or when the settings switch collecting off;
// kExitNoRun otherwise.
int ExitStatus();

// The next run identifier after `last` (0 for an empty file); false when
// the identifiers are used up.
bool NextRunId(std::int64_t last, std::int32_t* next);

}  // namespace kest::collector
