// The hand-over password as a workstation keeps it.
//
// The collector enciphers the hand-over files under it (HandOverOwner).
// The administrator chooses it at the importing station (kest-import
// --set-handover-password) and types it once at every workstation
// (dranvel --set-handover-password). The workstation's key file holds the
// current password and the ones before it (a file the change of the
// password did not reach yet still opens); it is readable by its user
// only (0600) and replaced whole, so a kill leaves the old or the new one.
#pragma once

#include <string>
#include <vector>

namespace kest::collector {

// Environment variable naming the key file; without it the file is
// "handover.key" beside the machine store named by its variable, else the
// user's own "~/.config/kest/handover.key".
inline constexpr const char* kHandOverKeyVariable = "KEST_HANDOVER_KEY";
std::string HandOverKeyPath();

struct HandOverKey {
  std::string current;                // "" none: the files stay plain
  std::vector<std::string> previous;  // the most recent first
};

// False when the key file cannot be read or is malformed (key empty then).
bool ReadHandOverKey(HandOverKey& key);
// Replaces the key file. False, with the file unchanged, when it cannot be
// written.
bool WriteHandOverKey(const HandOverKey& key);
// The key given to the hand-over files' declarations (HandOverOwner and
// the passwords before it).
void UseHandOverKey(const HandOverKey& key);

// The hand-over files that the passwords given (UseHandOverKey) cannot
// open, read from their first pages before any of them is opened: "" when
// every one opens (or is plain, or missing), else why, with how to enter
// the password.
std::string HandOverKeyProblem();

// Which of the hand-over files a password opens: the number of enciphered
// files it opens and of those it does not.
struct HandOverFit {
  int opens = 0;
  int refuses = 0;
  std::string refused;  // the first file it does not open
};
HandOverFit FitOfPassword(const std::string& password);

// What `dranvel --set-handover-password` does once the password is typed:
// the hand-over files of dranvel.ini at ini are looked at, and when some
// of them are enciphered and the password opens none of them it is
// refused and nothing is stored; otherwise it becomes the workstation's
// current one (the one before it kept as earlier). 0 done, 1 refused or
// not stored; message says which.
int SetHandOverPassword(const std::string& ini, const std::string& password, std::string* message);

}  // namespace kest::collector
