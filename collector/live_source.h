// The machine a run describes when no store file is named: this machine
// itself, seen as a machine-store source under the keys and value names
// the collector reads. One file per system: live_source_posix.cpp (the
// Linux view of live_machine.h), live_source_win.cpp (Windows' own
// registry and devices).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/settings/machine_store.h"

namespace kest::collector {

// The view, read once, with the settings of dranvel.ini at ini_path; the
// parts of the machine left out, and why, in problems (one line each).
std::shared_ptr<settings::StoreSource> LiveSource(const std::string& ini_path, std::vector<std::string>* problems);

}  // namespace kest::collector
