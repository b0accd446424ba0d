// Watches the heap for a secret: while armed, every block handed out by
// operator new is remembered, every block given back is searched for the
// secret before it goes, and the blocks still alive can be searched at any
// time. A copy of a password that was freed unwiped, or that is still held
// after the window closed, is found wherever the code put it.
//
// The replacement operators live in heap_watch.cpp, so a test binary that
// links it watches all of its own allocations.
#pragma once

#include <string>
#include <vector>

namespace kest::testing {

// Starts watching for any of the given byte strings (not empty).
void ArmHeapWatch(std::vector<std::string> secrets);
// Stops watching; what was found so far stays readable.
void DisarmHeapWatch();
// How many freed blocks held a secret when they were given back.
int SecretsFreedUnwiped();
// How many blocks allocated since arming still hold a secret now.
int SecretsStillHeld();

}  // namespace kest::testing
