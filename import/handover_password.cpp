/*
 * Keeps the data set's hand-over passwords and the files W, WS and WH in step. UseHandOverPassword
 * reads the stored passwords and gives them to the file declarations; SetHandOverPassword checks
 * the files, stores the new password and then enciphers. Both go through Give, which changes state
 * shared by the whole process, so each exit has to leave the right passwords given. The new
 * password is stored before the first file is written under it, so a stop halfway leaves no file
 * under a password the table lacks.
 */
#include "import/handover_password.h"

#include <vector>

#include "collector/handover/handover_files.h"
#include "core/handover_password.h"
#include "platform/files/encipher.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::import {

namespace {

using collector::W;
using collector::WH;
using collector::WS;

const files::Declaration* const kHandOverFiles[] = {&W, &WS, &WH};

// Written only when it changed: every open of a hand-over file gives it.
void Give(const core::HandOverPasswords& p) {
  if (collector::HandOverOwner != p.current) collector::HandOverOwner = p.current;
  // Earlier passwords go along with the current one, because a file not yet enciphered again is
  // still under one of them.
  files::SetPreviousOwnerPasswords(&collector::HandOverOwner, p.previous);
}

int WriteRecord(const core::HandOverPasswords& next, std::string* why) {
  core::HandOverPasswordPath();
  files::CreateIfMissing(core::HOPW);
  if (files::ErrorCode() != 0) {
    *why = files::ErrorText() + " " + files::FileErrorText();
    return files::ErrorCode();
  }
  files::Open(core::HOPW, files::kShared);
  if (files::ErrorCode() != 0) {
    *why = files::ErrorText() + " " + files::FileErrorText();
    return files::ErrorCode();
  }
  files::Clear(core::HOPW);
  files::SetInt(core::HOPW, "HOPW:ID", core::kHandOverPasswordRecord);
  // The passwords sit in one record with a fixed number; whether this Get finds it decides between
  // Put and Add below.
  files::Get(core::HOPW, "HOPW:BY_ID");
  const bool found = files::ErrorCode() == 0;
  // Filled in after the Get, which would otherwise overwrite the new passwords with the stored
  // ones.
  core::PutHandOverPasswords(next);
  if (found) {
    files::Put(core::HOPW);
  } else {
    files::Add(core::HOPW);
  }
  // Taken before Close, so that the result is that of the write.
  const int code = files::ErrorCode();
  if (code != 0) *why = files::ErrorText() + " " + files::FileErrorText();
  files::Close(core::HOPW);
  return code;
}

}  // namespace

int UseHandOverPassword() {
  core::HandOverPasswords p;
  if (const int code = core::ReadHandOverPasswords(p); code != 0) return code;
  Give(p);
  // A password set means its command enciphered every hand-over file: one
  // found plain now was put there since, or written by a workstation
  // without the password, and is refused, not imported.
  files::SetOwnerFilesEnciphered(&collector::HandOverOwner, !p.current.empty());
  return 0;
}

HandOverChange SetHandOverPassword(const std::string& password) {
  HandOverChange out;
  // Plain files are what it enciphers (again, after a stop).
  files::SetOwnerFilesEnciphered(&collector::HandOverOwner, false);
  // Trailing blanks do not count: a password of blanks alone becomes empty and is refused below.
  const std::string typed(text::TrimRight(password));
  if (typed.empty() || typed.size() > core::kHandOverPasswordWidth) {
    out.code = files::kAccessDenied;
    out.message = "the hand-over password must have 1 to " + std::to_string(core::kHandOverPasswordWidth) +
                  " characters; nothing was changed";
    return out;
  }
  core::HandOverPasswords before;
  if (const int code = core::ReadHandOverPasswords(before); code != 0) {
    out.code = code;
    out.message = "the hand-over password of the data set cannot be read: " + files::ErrorText() + " " +
                  files::FileErrorText() + " " + core::HandOverPasswordPath() + "; nothing was changed";
    return out;
  }
  const core::HandOverPasswords next{typed, files::EarlierPasswords(typed, before.current, before.previous)};
  Give(before);
  // Looked at before anything is written: every file must be one these
  // passwords open, and nobody may have it open now.
  std::vector<std::string> known{typed};
  // The new password stands first in the list, so index 0 means the new one and a higher index an
  // earlier one.
  known.insert(known.end(), next.previous.begin(), next.previous.end());
  for (const files::Declaration* d : kHandOverFiles) {
    const files::FileKey k = files::FirstPageKey(*d, known);
    if (k.kind == files::FileKey::kMissing) continue;
    if (k.kind == files::FileKey::kDamaged) {
      out.code = files::kBadLayout;
      out.message = k.file + " is damaged (its first page fails its check); nothing was changed";
      return out;
    }
    if (k.kind == files::FileKey::kUnderNone) {
      out.code = files::kAccessDenied;
      out.message = k.file + " is under a hand-over password this data set does not keep; nothing was changed";
      return out;
    }
    // A file already under the new password, as after a stopped run, is opened with the new set;
    // the others are opened with the set in force so far.
    if (k.kind == files::FileKey::kUnder && k.index == 0) Give(next);
    // Opened only to learn whether it can be had exclusively; it is closed again at once.
    files::Open(*d, files::kExclusive);
    const int code = files::ErrorCode();
    // Copied before Close and Give, so that the messages below tell of the open itself.
    const std::string text = files::ErrorText(), why = files::FileErrorText();
    if (code == 0 || code == files::kRebuildKeys) files::Close(*d);  // left open for a rebuild of its keys
    // Put back before the returns below, so that a refusal leaves the passwords the table still
    // holds in force.
    Give(before);
    // Access can be denied for two reasons, and only the text tells them apart: a wrong owner
    // password goes on to the general message below, anything else is reported as a file in use.
    if (code == files::kAccessDenied && why != "неверный пароль владельца") {
      out.code = code;
      out.message = files::Name(*d) + " is open at another station or by a collector (" + why +
                    "); nothing was changed: run the command again when it is closed";
      return out;
    }
    if (code != 0 && code != files::kRebuildKeys) {
      out.code = code;
      out.message = files::Name(*d) + " cannot be opened: " + text + (why.empty() ? std::string() : " (" + why + ")") +
                    "; nothing was changed";
      return out;
    }
  }
  if (before.current != typed) {
    std::string why;
    if (const int code = WriteRecord(next, &why); code != 0) {
      out.code = code;
      out.message = "the hand-over password was not kept in " + core::HandOverPasswordPath() + ": " + why +
                    "; nothing was changed";
      return out;
    }
  }
  Give(next);
  const files::EncipherResult r =
      files::EncipherOwnerFiles(std::vector<const files::Declaration*>(std::begin(kHandOverFiles), std::end(kHandOverFiles)));
  out.enciphered = r.enciphered;
  out.rewritten = r.pages;
  // The stored password stands even when a file fails here. A repeated call finds before.current
  // equal to typed, skips WriteRecord and goes on with the files.
  if (r.code != 0) {
    out.code = r.code;
    out.message = "the hand-over password is set, but " + r.file + " is not under it yet (" + r.detail +
                  "): run the command again to finish";
    return out;
  }
  out.message = "the hand-over password is set; " + std::to_string(r.enciphered) + " plain file(s) enciphered";
  return out;
}

}  // namespace kest::import
