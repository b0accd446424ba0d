// Opening and closing the data files.
//
// Every procedure opens the files it uses through the per-file routines
// (FileOpen_HRD ... FileClose_HRD, registered as "FileOpen:HRD" ...): the
// first open of a thread opens the file, the last close closes it, so a
// browse and the form it calls share the thread's open file. Below them
// OpenDataFile opens a file shared and repairs what it can: it creates a
// missing file with its directories, rebuilds damaged keys once, and waits
// up to 10 seconds for a file another station holds locked. What it cannot
// repair it reports with a standard warning; the fatal cases end the
// program there.
//
// The routines return 0 when the file is open, else the error code of the
// failure (the program may also have ended inside them).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/declaration.h"

namespace kest::runtime {
class Window;
}

namespace kest::core {

// How long OpenDataFile waits for a missing language table or a locked
// file, in milliseconds.
inline constexpr std::int64_t kFileWaitMs = 10000;
// Pause between two tries while it waits.
inline constexpr std::int64_t kFileRetryMs = 100;

// Marks a file that only some windows need (the archive, the mapping): a
// damaged one, or one that cannot be opened, is warned about naming the
// file and the fault, and the opener returns its code; the program goes
// on. Every other file that cannot be opened ends the program.
void SetWindowFile(const files::Declaration& file);

int OpenDataFile(const files::Declaration& file, int createIfMissing, int waitIfMissing,
                 int openMode, int sharedOpen, int buildOption, int keepBuildOption);

// Creates every missing directory of a file's path, level by level; '\' is
// read as '/'. A leading '/' and a drive ("C:") are passed over, and the
// last element (the file, or the file holding a "!TABLE") is never made a
// directory. A directory that cannot be made gives warning 101.
void MakeDirectories(std::string_view path);

// Creates the file and opens it with mode; a failure ends the program
// (warning 4 or 5). Returns 0 when open.
int CreateDataFile(const files::Declaration& file, int mode);

// What RebuildKeys is asked to rebuild; empty members are "not given".
struct RebuildRequest {
  std::string key{};         // one key by name ("HRD:BY_ID")
  std::string index{};       // one dynamic index by name
  std::string components{};  // the components of a dynamic index
  std::string filter{};      // the records a dynamic index holds
  std::optional<int> buildOption{};
  std::optional<int> beep{};
};
// Rebuilds keys of a file with a wait window. Returns 0 when done, -1 when
// the request was refused (a message box says why); a failed rebuild ends
// the program (warning 3).
int RebuildKeys(const files::Declaration& file, const RebuildRequest& request = {});
// The full-rebuild setting of a file, as RebuildKeys sets and restores it.
int FullRebuildSetting(const files::Declaration& file);
// Called while the wait window of a rebuild is shown (tests look at it).
void SetRebuildObserver(std::function<void(const runtime::Window&)> observer);

// The counted open and close of any declaration, and the calling thread's
// use count of it. A count counts successful opens only and never goes
// below 0; a close without an open returns 37 (file not open).
int FileOpenCounted(const files::Declaration& file);
int FileCloseCounted(const files::Declaration& file);
long UseCount(const files::Declaration& file);

int FileOpen_VND();
int FileClose_VND();
int FileOpen_USR_();
int FileClose_USR_();
int FileOpen_TYP();
int FileClose_TYP();
int FileOpen_TR();
int FileClose_TR();
int FileOpen_TTYP();
int FileClose_TTYP();
int FileOpen_SFT();
int FileClose_SFT();
int FileOpen_STP();
int FileClose_STP();
int FileOpen_SSFT();
int FileClose_SSFT();
int FileOpen_HRD();
int FileClose_HRD();
int FileOpen_HWIZ();
int FileClose_HWIZ();
int FileOpen_ACC();
int FileClose_ACC();
int FileOpen_AVND();
int FileClose_AVND();
int FileOpen_ATYP();
int FileClose_ATYP();
int FileOpen_ATR();
int FileClose_ATR();
int FileOpen_ASFT();
int FileClose_ASFT();
int FileOpen_AHRD();
int FileClose_AHRD();
// The language table and the counter file are opened once for the whole
// program, without a count; their close routines do nothing (the main
// frame closes them as the program ends).
int FileOpen_STR();
int FileClose_STR();
int FileOpen_ID();
int FileClose_ID();

// Registers the routines above by name ("FileOpen:HRD" ...) as procedures.
void RegisterFileRoutines();

// Guards the one record buffer of a file shared by all threads (ID, STR).
// A thread that has to wait for the guard gives the program lock away
// meanwhile, so the holder, which may be waiting inside the driver with
// the program lock given away, can finish.
class SharedBufferLock {
 public:
  explicit SharedBufferLock(std::mutex& mutex);
  ~SharedBufferLock() { mutex_.unlock(); }
  SharedBufferLock(const SharedBufferLock&) = delete;
  SharedBufferLock& operator=(const SharedBufferLock&) = delete;

 private:
  std::mutex& mutex_;
};

}  // namespace kest::core
