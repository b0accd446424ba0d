#include "core/counters.h"

#include <mutex>
#include <string>

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/warnings.h"
#include "platform/files/files.h"
#include "platform/runtime/thread.h"

namespace kest::core {

namespace {

std::mutex g_buffer_mutex;  // the one record buffer of ID

// A read or write that failed for a passing reason (a busy file) is tried
// this often, with a pause between the tries, before it is given up.
constexpr int kTries = 5;
constexpr std::int64_t kPauseMs = 200;

enum class Step { Drawn, Again, Failed };

// One try: reads the counter under watch and writes it back only if no
// other station changed it meanwhile (else 89), or adds it (else 40 when
// another station added it first). Each write is a short transaction of
// its own, on the counter file's own connection.
Step TryDraw(std::string_view name, long count, long& value, int& failedCode, bool& readFailed) {
  SharedBufferLock guard(g_buffer_mutex);
  files::Clear(ID);
  files::SetString(ID, ID_NAME, name);
  files::Watch(ID);
  files::Get(ID, ID_BY_NAME);
  const int read = files::ErrorCode();
  if (read == files::kNoError) {
    value = static_cast<long>(files::GetInt(ID, ID_ID)) + 1;
    files::SetInt(ID, ID_ID, value + count - 1);
    files::Put(ID);
  } else if (read == files::kNotFound) {
    files::Clear(ID);
    files::SetString(ID, ID_NAME, name);
    value = 10;
    files::SetInt(ID, ID_ID, value + count - 1);
    files::Add(ID);
  } else {
    failedCode = read;
    readFailed = true;
    return Step::Failed;
  }
  const int wrote = files::ErrorCode();
  if (wrote == files::kNoError) return Step::Drawn;
  if (wrote == files::kChanged || wrote == files::kDuplicateKey) return Step::Again;
  failedCode = wrote;
  readFailed = false;
  return Step::Failed;
}

}  // namespace

long NextCounter(std::string_view name) { return NextCounters(name, 1); }

long NextCounters(std::string_view name, long count) {
  if (count < 1) count = 1;
  if (files::FileStatus(ID) == 0) FileOpen_ID();
  int failures = 0;
  for (;;) {
    long value = 0;
    int code = 0;
    bool readFailed = false;
    const Step step = TryDraw(name, count, value, code, readFailed);
    if (step == Step::Drawn) return value;
    if (step == Step::Again) continue;  // another station drew meanwhile: read anew
    if (++failures < kTries) {
      runtime::WaitMs(kPauseMs);
      continue;
    }
    // The error is still the calling thread's current one here. Its detail
    // (SQLite's word, or the server, the table and why) goes with it: the
    // text of the code alone does not say what to mend.
    std::string message = "ID:" + files::ErrorTextWithDetail();
    // the file named, where the reason does not name it (a full disk)
    const std::string file = files::Name(ID);
    if (const std::string base = file.substr(file.find_last_of('/') + 1); message.find(base) == std::string::npos)
      message += " " + file;
    if (readFailed) ShowWarning(35, "ID");
    runtime::HaltProgram(1, message);
  }
}

long ReadCounter(std::string_view name) {
  SharedBufferLock guard(g_buffer_mutex);
  files::Clear(ID);
  files::SetString(ID, ID_NAME, name);
  files::Get(ID, ID_BY_NAME);
  if (files::ErrorCode() != 0) return 0;
  return static_cast<long>(files::GetInt(ID, ID_ID));
}

}  // namespace kest::core
