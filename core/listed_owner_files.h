// Files that follow the owner password outside the data files'
// declarations, named by path: a station's archive of printed reports
// holds a page file per archive, all under one declaration.
#pragma once

#include <string>
#include <vector>

#include "platform/files/declaration.h"

namespace kest::core {

// Adds a list of such files: names() gives the files there are now. Each
// is kept enciphered under DataOwner (ENCRYPT without a verifier: the key
// check of its first page tells a wrong password). The start enciphers a
// plain one and catches up one under an earlier password with the data
// files (EncipherDataFiles); a change of the password writes them all
// again (ReencipherListedOwnerFiles).
void AddOwnerFileList(std::vector<std::string> (*names)());

// A declaration of each file the lists name now (one per file, kept for
// the process), for whoever hands them to the file layer.
std::vector<const files::Declaration*> ListedOwnerFiles();

// Those of them that are not under DataOwner yet: plain, under an earlier
// password, or not readable as one of ours (the file layer then says why).
// Told from each file's first page alone, as a file is wholly under the
// password of its first page at every moment.
std::vector<const files::Declaration*> ListedOwnerFilesBehind();

// After a change of the owner password (DataOwner the new one, the old one
// among the earlier passwords): every listed file written again under
// DataOwner, a whole file at a time (a copy renamed over it), as the
// change writes the data files. One that cannot be done now (open here or
// at another station) stays wholly under the earlier password, which the
// station keeps, and follows at the next start.
void ReencipherListedOwnerFiles();

}  // namespace kest::core
