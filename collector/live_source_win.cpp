// This Windows machine as the collector reads it. For now its computer
// name alone, in a view of the collector's keys; the registry's uninstall
// lists, the device tree and the machine's parts come with the Windows
// polls.
#include <windows.h>

#include "collector/live_source.h"
#include "collector/registry.h"
#include "platform/text/wide.h"

namespace kest::collector {

std::shared_ptr<settings::StoreSource> LiveSource(const std::string&, std::vector<std::string>* problems) {
  problems->clear();
  auto view = std::make_shared<settings::MemoryStoreSource>();
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (::GetComputerNameW(name, &size)) {
    const std::string key = std::string("HKEY_LOCAL_MACHINE\\") + kComputerNameKey;
    view->CreateKey(key);
    view->SetValue(key, settings::StoreValue::String("ComputerName", text::Narrow(std::wstring_view(name, size))));
  }
  return view;
}

}  // namespace kest::collector
