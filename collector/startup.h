// What the collector sets up before its procedure runs: the clipboard key
// aliases, the file layer's wait hook, the Russian month names and the
// display pictures of its window.
#pragma once

namespace kest::collector {

void PrepareCollector();

}  // namespace kest::collector
