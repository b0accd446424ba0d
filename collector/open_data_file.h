// The collector's opening of data files: create a missing file and its
// directories, rebuild damaged keys under a wait window, wait a bounded time
// for a missing or locked file. What cannot be repaired is reported with a
// standard message and stops the program, so a caller never goes on with a
// file that is not open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "collector/messages.h"
#include "platform/files/declaration.h"

namespace kest::collector {

// The exit status of a program stop, and of any run that left no finished
// record: whoever started the collector sees that nothing was recorded.
inline constexpr int kExitNoRun = 1;

// How long a missing or locked file is waited for, and the pause between
// two attempts, in milliseconds.
inline constexpr int kOpenWaitMs = 10000;
inline constexpr int kOpenRetryPauseMs = 20;

// One pause of the bounded waits, with the program lock given away.
void PauseBeforeRetry();

// Runs op again while it fails with access denied (another station's commit
// holds the file for a moment), for at most kOpenWaitMs; never after a
// failure no wait mends (a login the server refused).
template <typename Op>
void RetryWhileDenied(Op op);

// The last file error of the calling thread.
LastError CurrentFileError();

// Shows standard message `number` about `subject` (one-text form). Where the
// table says the program stops, it stops here (exit level kExitNoRun) and does not
// return. Returns the button pressed.
int ShowStandardMessage(int number, std::string_view subject);

// Returns only with the file open (errors 0 and 52); every other outcome
// ends the program inside (messages 1, 3, 4, 5, 22 or 30).
void OpenDataFile(const files::Declaration& file, bool create_if_missing, bool wait_if_missing,
                  int open_mode, bool force_shared);

// Creates every missing directory of a file's path ('/' or '\' between
// names). The last name (the file) is never made a directory, nor a name
// followed by a table mark ("dir/h.tps\!SOFT"). A directory that cannot be
// made is reported with message 101; that does not stop the program.
void MakeDirectories(std::string_view path);

// Width the wait window gets beyond its controls for a file name of
// `length` characters.
long WaitWindowAllowance(std::size_t length);

// Rebuilds every key of the file, opened exclusively, while the wait window
// shows its name; a failure ends the program with message 3. A file that was
// open is opened again in its former mode.
void RebuildKeys(const files::Declaration& file);

// ---------------------------------------------------------------------------

bool AccessDeniedNow();
std::int64_t WaitTicksMs();

template <typename Op>
void RetryWhileDenied(Op op) {
  const std::int64_t start = WaitTicksMs();
  for (;;) {
    op();
    if (!AccessDeniedNow() || WaitTicksMs() - start >= kOpenWaitMs) return;
    PauseBeforeRetry();
  }
}

}  // namespace kest::collector
