/*
 * Keeps the hand-over password in a private key file, gives it to the file declarations and tests
 * it against the first pages of the hand-over files. ReadHandOverKey loads a key, UseHandOverKey
 * puts it into HandOverOwner and g_previous, and HandOverKeyProblem then judges the files by those
 * two and by g_unreadable, so it has to be called last. SetHandOverPassword works on its own: it
 * reads the old key, tests the typed password and writes the new key, but leaves the passwords in
 * use as they are.
 */
#include "collector/handover_key.h"

#include <cstring>
#include <sstream>
#include <utility>

#include "collector/collect_workstation.h"
#include "collector/handover/handover_files.h"
#include "platform/files/encipher.h"
#include "platform/files/files.h"
#include "platform/settings/file_io.h"
#include "platform/text/system.h"
#include "platform/text/text.h"

namespace kest::collector {

namespace {

namespace io = kest::settings::detail;

constexpr char kFileTag[] = "kest hand-over key 1";

void Wipe(std::string& s) { text::Wipe(s); }

// One line after the tag, every field in hex: current, previous...
bool Parse(const std::string& content, HandOverKey& key) {
  // The tag line has to match exactly. A file with the tag alone is valid and gives an empty key,
  // the same as no password.
  std::istringstream in(content);
  std::string line;
  if (!std::getline(in, line) || line != kFileTag) return false;
  if (!std::getline(in, line)) return true;
  std::vector<std::string> fields;
  std::size_t from = 0;
  // Splits at tabs: "6162<tab>6364" gives "ab" as current and "cd" as the first previous one. The
  // last field has no tab after it and ends the loop, so at least one field exists when fields[0]
  // is read below. One bad hex field rejects the whole file.
  for (;;) {
    const std::size_t tab = line.find('\t', from);
    std::string field;
    if (!io::FromHex(std::string_view(line).substr(from, tab == std::string::npos ? std::string::npos : tab - from),
                     field))
      return false;
    fields.push_back(std::move(field));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  Wipe(line);
  key.current = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i) key.previous.push_back(std::move(fields[i]));
  return true;
}

std::vector<std::string> g_previous;  // as given to the declarations
bool g_unreadable = false;            // the last read of the key file failed

// The current password comes first, then the earlier ones; an empty current one is left out, so an
// empty list means that no password is set.
std::vector<std::string> KnownPasswords() {
  std::vector<std::string> all;
  if (!text::TrimRight(HandOverOwner).empty()) all.emplace_back(text::TrimRight(HandOverOwner));
  for (const std::string& p : g_previous) all.push_back(p);
  return all;
}

const files::Declaration* const kFiles[] = {&W, &WS, &WH};

}  // namespace

std::string HandOverKeyPath() { return io::StationKeyFilePath(kHandOverKeyVariable, "handover.key"); }

bool ReadHandOverKey(HandOverKey& key) {
  key = {};
  std::string content;
  switch (io::ReadPrivateFile(HandOverKeyPath(), content)) {
    // No key file is a normal state: the key is empty and the read counts as a success.
    case io::ReadStatus::kMissing: g_unreadable = false; return true;
    case io::ReadStatus::kFailed: g_unreadable = true; return false;
    case io::ReadStatus::kOk: break;
  }
  const bool ok = Parse(content, key);
  Wipe(content);
  // Keeps a half-parsed key from reaching the caller.
  if (!ok) key = {};
  g_unreadable = !ok;
  return ok;
}

bool WriteHandOverKey(const HandOverKey& key) {
  const std::string path = HandOverKeyPath();
  // The directory has to exist before the lock is taken on a path inside it.
  if (!io::MakeDirectories(io::DirectoryOf(path))) return false;
  io::FileLock lock(path);
  if (!lock.locked()) return false;
  std::string content = std::string(kFileTag) + "\n" + io::ToHex(key.current);
  for (const std::string& p : key.previous) content += "\t" + io::ToHex(p);
  content += "\n";
  return io::ReplacePrivateFile(path, std::move(content));
}

void UseHandOverKey(const HandOverKey& key) {
  // Set before the loop, which compares each earlier password with it. Blanks at the end are cut
  // from all of them, so "abc " and "abc" count as one password and the repeat is dropped.
  HandOverOwner = std::string(text::TrimRight(key.current));
  g_previous.clear();
  for (const std::string& p : key.previous) {
    std::string one(text::TrimRight(p));
    if (!one.empty() && one != HandOverOwner) g_previous.push_back(std::move(one));
  }
  files::SetPreviousOwnerPasswords(&HandOverOwner, g_previous);
}

std::string HandOverKeyProblem() {
  const std::vector<std::string> known = KnownPasswords();
  for (const files::Declaration* d : kFiles) {
    const files::FileKey k = files::FirstPageKey(*d, known);
    // Only a file that none of the known passwords opens is a problem; the first such file ends
    // the search.
    if (k.kind != files::FileKey::kUnderNone) continue;
    // Asked first because an unreadable key file also leaves the key empty, and the message about
    // a password not being set would then mislead.
    if (g_unreadable)
      return "файл " + k.file + " зашифрован паролем передачи, а файл ключа " + HandOverKeyPath() +
             " не читается или повреждён: введите пароль заново командой dranvel --set-handover-password";
    return known.empty() ? "файл " + k.file +
                               " зашифрован паролем передачи, а на этой станции пароль передачи не задан: введите "
                               "его командой dranvel --set-handover-password"
                         : "файл " + k.file +
                               " зашифрован другим паролем передачи, чем заданный на этой станции: введите новый "
                               "командой dranvel --set-handover-password";
  }
  return {};
}

HandOverFit FitOfPassword(const std::string& password) {
  HandOverFit fit;
  for (const files::Declaration* d : kFiles) {
    const files::FileKey k = files::FirstPageKey(*d, {password});
    if (k.kind == files::FileKey::kUnder) {
      ++fit.opens;
    } else if (k.kind == files::FileKey::kUnderNone) {
      // The count is raised for each refusal, but the name is taken only while it was still 0, so
      // refused keeps the first file.
      if (fit.refuses++ == 0) fit.refused = k.file;
    }
  }
  return fit;
}

int SetHandOverPassword(const std::string& ini, const std::string& password, std::string* message) {
  const std::string typed(text::TrimRight(password));
  if (typed.empty()) {
    *message = "no password given";
    return 1;
  }
  // A key file that cannot be read is replaced by the one typed now (it
  // holds nothing else); only the passwords before it are lost.
  HandOverKey key;
  // Read before anything is written, so that the password it holds can move to the earlier ones.
  // If the read fails the key is empty and the typed password starts a new history.
  const bool readable = ReadHandOverKey(key);
  if (!TakeHandOverNames(ini)) {
    *message = ini + " names no hand-over files ([FILES] W, WSoft, WHard); nothing was stored";
    return 1;
  }
  const HandOverFit fit = FitOfPassword(typed);
  // One file that opens is enough: with opens 1 and refuses 2 the password is taken, as the other
  // two may still be under an earlier one. With 0 and 0 the files are plain or missing, there is
  // nothing to test against, and it is taken too.
  if (fit.opens == 0 && fit.refuses > 0) {
    *message = "this is not the hand-over password of " + fit.refused + "; nothing was stored";
    return 1;
  }
  const HandOverKey next{typed, files::EarlierPasswords(typed, key.current, key.previous)};
  if (!WriteHandOverKey(next)) {
    *message = "the key file " + HandOverKeyPath() + " cannot be written; nothing was stored";
    return 1;
  }
  *message = "the hand-over password is kept in " + HandOverKeyPath() +
             (readable ? std::string() : " (the unreadable key file before it was replaced)");
  return 0;
}

}  // namespace kest::collector
