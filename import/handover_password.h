// The hand-over password on the importing side: kest and kest-import read
// it from the data set (core/handover_password.h) and give it to the
// hand-over files before they open them; `kest-import
// --set-handover-password` sets it and re-enciphers the files under it.
#pragma once

#include <string>

namespace kest::import {

// Gives the data set's hand-over password, and the ones before it, to the
// hand-over files' declarations. 0, or the error of the table that keeps
// it (what was given before stays then).
int UseHandOverPassword();

struct HandOverChange {
  int code = 0;         // 0 done; 5 a file open elsewhere or under an unknown password; else the file error
  std::string message;  // for the administrator, in either case
  int enciphered = 0;   // plain files enciphered
  int rewritten = 0;    // pages of files written again under it
};

// Makes password the data set's hand-over password (the current one kept
// as earlier), then writes every hand-over file (the names in
// collector::DataFileName_W, _WS, _WH) again under it, each as a whole.
// Refused, with nothing changed, while a collector or another station has
// one of them open, or when one is under a password the data set does
// not know. A stop at any point leaves every file under the old or the
// new password, both of which the data set keeps; the same call again
// finishes the work. The same password again only finishes it.
HandOverChange SetHandOverPassword(const std::string& password);

}  // namespace kest::import
