/*
 * Builds the live view from the settings at ini_path, then hands its problems and itself to the
 * caller.
 */
#include "collector/live_machine.h"
#include "collector/live_source.h"

namespace kest::collector {

std::shared_ptr<settings::StoreSource> LiveSource(const std::string& ini_path, std::vector<std::string>* problems) {
  auto live = std::make_shared<LiveMachineSource>(LiveOptionsFromSettings(ini_path));
  *problems = live->problems();
  return live;
}

}  // namespace kest::collector
