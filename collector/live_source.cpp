// The machine the collector runs on, as its live view reads it: the Linux
// view of live_machine.cpp or the Windows one of live_machine_win.cpp, the
// build taking the file of its system.
#include "collector/live_machine.h"
#include "collector/live_source.h"

namespace kest::collector {

std::shared_ptr<settings::StoreSource> LiveSource(const std::string& ini_path, std::vector<std::string>* problems) {
  auto live = std::make_shared<LiveMachineSource>(LiveOptionsFromSettings(ini_path));
  *problems = live->problems();
  return live;
}

}  // namespace kest::collector
