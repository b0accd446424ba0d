// Named counters: new identifiers come from one ID record per name, shared
// by every station. Names are cut to 200 characters and compared without
// letter case and trailing blanks; a new name starts at 10.
#pragma once

#include <string_view>

namespace kest::core {

// The next value of the counter, stored before it is returned. Drawn
// atomically across stations, outside any transaction of the caller, so a
// roll-back of the caller never gives a value back. A counter that cannot
// be drawn ends the program.
long NextCounter(std::string_view name);
// count values of the counter drawn at once, as count NextCounter calls in
// a row with no other draw between them would give: returns the first, the
// others follow it.
long NextCounters(std::string_view name, long count);

// The counter's last value, 0 when it does not exist or cannot be read.
// Writes nothing.
long ReadCounter(std::string_view name);

// The counter that says the enterprise structure changed: the equipment
// and software forms raise it on OK, the import of a computer once it is
// written; every structure window, on every station, rebuilds its lists
// when it sees it move.
inline constexpr char kRefreshCounter[] = "REFRESH";

}  // namespace kest::core
