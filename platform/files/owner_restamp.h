// A new owner password for owner-protected data files, given to all of
// them in one step.
//
// Every table keeps a verifier of its owner password; a station that
// changes the password must rewrite the verifier of every file at once, or
// the files left behind would refuse the new password (and those done the
// old one). ChangeOwnerPassword locks every database first and rewrites
// them in one transaction over each group of databases SQLite can attach
// together: a file held elsewhere refuses the whole change; a stop between
// two groups' commits leaves the later ones under the password before.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/declaration.h"

namespace kest::files {

struct RestampResult {
  int code = 0;          // 0 done; 5 refused (busy, in use elsewhere, wrong password); 3 a folder
                         // that cannot be reached; 47 a damaged file; 89 the record changed
                         // meanwhile; 90 SQLite
  std::string detail;    // what refused it, for the message
  std::string file;      // the physical file concerned, when one is
  int restamped = 0;     // tables given the new verifier
  bool reenciphered = false;  // every page of the enciphered files is under the new password
  int pages = 0;              // pages written again under it
};

// Gives each listed declaration's table the new owner password. Files and
// tables that do not exist yet are passed over: they will be created with
// whatever password their declaration then holds; but a file whose folder
// is not there (a share not mounted) refuses the change. Refused, with
// nothing changed, while another process has one of the databases open,
// when a table's stored verifier does not match oldPassword, when a file
// holds objects the driver did not make, or when the files cannot be
// locked within timeoutSeconds. Trailing blanks of both passwords are
// ignored, as at every open. The enciphered files are then written again
// whole under the new password, those this process has open too (their
// connections closed and opened again around it, the opens kept).
//
// record, when given, is an open declaration whose current record (its
// buffer, as PUT would write it, watched when WATCH armed the read) is
// written in the same transaction: the place that keeps the password
// changes with the files or not at all.
RestampResult ChangeOwnerPassword(const std::vector<const Declaration*>& files, std::string_view oldPassword,
                                  std::string_view newPassword, double timeoutSeconds = 5.0,
                                  const Declaration* record = nullptr);

}  // namespace kest::files
