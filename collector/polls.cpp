#include "collector/polls.h"

#include "collector/handover/computer_name.h"
#include "collector/handover/handover_files.h"
#include "collector/open_data_file.h"
#include "collector/workstation.h"
#include "platform/files/files.h"
#include "platform/threads/per_thread.h"

namespace kest::collector {
namespace {

// What failed last on this thread (PollFailure).
struct Failure {
  std::string text;
};
std::string& LastFailure() { return threads::PerThread<Failure>().text; }

// Keeps the cause before the file is closed (a close clears the error).
void Failed(std::string_view step) { LastFailure() = std::string(step) + ": " + ErrorPart(CurrentFileError()); }

// Adds the rows inside one transaction on `file`; add_row fills the record
// buffer for row i.
template <typename Rows, typename Fill>
bool WriteRows(const files::Declaration& file, const Rows& rows, Fill fill) {
  LastFailure().clear();
  // A run's rows are its own, under its own number: on a server the polls
  // of many workstations write side by side.
  files::LogoutNewRows(kPollTransactionSeconds, {&file});
  if (files::ErrorCode() != files::kNoError) {
    Failed("транзакция не начата");
    files::Close(file);
    return false;
  }
  for (const auto& row : rows) {
    files::Clear(file);
    fill(row);
    files::Add(file);
    if (files::ErrorCode() != files::kNoError) {
      Failed("строка не добавлена");
      // A run whose rows are partly missing must not look complete.
      files::Rollback();
      files::Close(file);
      return false;
    }
  }
  files::Commit();
  const bool committed = files::ErrorCode() == files::kNoError;
  if (!committed) Failed("транзакция не завершена");
  if (!committed && files::InTransaction()) files::Rollback();
  files::Close(file);
  return committed;
}

}  // namespace

const std::string& PollFailure() { return LastFailure(); }

bool SoftwarePoll(const Registry& reg, std::int32_t run_id) {
  OpenDataFile(WS, false, true, 0, true);
  const std::vector<SoftwareEntry> list = ReadSoftwareList(reg);
  return WriteRows(WS, list, [run_id](const SoftwareEntry& e) {
    files::SetString(WS, "WS:NAME", CollectedText(e.display_name));
    files::SetString(WS, "WS:KEY", CollectedText(e.subkey));
    files::SetInt(WS, "WS:ID", run_id);
  });
}

bool DevicePoll(const Registry& reg, std::int32_t run_id) {
  OpenDataFile(WH, false, true, 0, true);
  std::vector<DeviceEntry> list = ReadDeviceList(reg);
  // a name of 40 characters or more: the whole name goes first, so that
  // kest shows it and knows it was not cut
  if (const std::string whole = ReadWholeComputerName(reg); NeedsNameRow(whole)) {
    DeviceEntry name;
    name.key = kNameDeviceKey;
    name.hardware_key = kNameHardwarePrefix + whole;
    list.insert(list.begin(), std::move(name));
  }
  return WriteRows(WH, list, [run_id](const DeviceEntry& e) {
    files::SetInt(WH, "WH:ID", run_id);
    files::SetString(WH, "WH:KEY", CollectedText(e.key));
    files::SetString(WH, "WH:HARDWAREKEY", CollectedText(e.hardware_key));
    files::SetInt(WH, "WH:PROBLEM", e.problem);
    files::SetString(WH, "WH:_CLASS", CollectedText(e.device_class));
    files::SetString(WH, "WH:DEVICEDESC", CollectedText(e.description));
    files::SetString(WH, "WH:MFG", CollectedText(e.manufacturer));
    files::SetString(WH, "WH:DRIVER", CollectedText(e.driver));
  });
}

}  // namespace kest::collector
