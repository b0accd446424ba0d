// The second station of the two-process tests: runs one command against a
// data directory and talks to the test over stdin/stdout.
//   peer <dir> add-put               open shared, ADD id 2, PUT it; exit code = ErrorCode
//   peer <dir> hold <mode>           open with mode, "ready", wait for a line, close
//   peer <dir> open-tell <mode>      open with mode, print "<ErrorCode> <FileErrorText>"
//   peer <dir> hold-logout           LOGOUT over PPL, ADD id 50, "ready", wait, COMMIT
//   peer <dir> kill-logout           LOGOUT over PPL and ORD, ADD to both, die in COMMIT
//   peer <dir> kill-after-commit     the same, dying just after the commit point
//   peer <dir> rename <id> <name>    GET id, NAME := name, PUT; exit code = ErrorCode
//   peer <dir> logout-loop           "ready", then LOGOUTs over PPL and ORD adding one
//                                    record to each, until killed
//   peer <dir> exclusive-loop <n> [marker]
//                                    n times: open PPL exclusive (again until it is had),
//                                    make the marker (default <dir>/held) with O_EXCL (exit 3
//                                    when another has it: both held the file), remove it,
//                                    close; 0 at the end
//   peer <dir> kill-encipher <n>     enciphers a plain PPL in place, dying at the n-th
//                                    write, sync, truncate or delete; 0 when it got through
//   peer <dir> kill-put-all <n>      LOGOUT over PPL and ORD: LEVEL := -9 in every "Иванов"
//                                    whose LEVEL is below 0, ORD id 1 added, COMMIT, dying
//                                    at the n-th write, sync, truncate or delete; 0 when
//                                    it got through
//   peer <dir> kill-restamp <n> <old> <new>
//                                    owner password old -> new over PPL and OWN with
//                                    PRM 1 := new in the same step, dying at the n-th
//                                    write, sync, truncate or delete; 0 when it got through
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/files/encipher.h"
#include "platform/files/faults.h"
#include "platform/files/owner_restamp.h"
#include "platform/files/tests/test_files.h"

using namespace kest::files;
using namespace kest::files::testing;

namespace {

void Ready() {
  std::cout << "ready " << ErrorCode() << std::endl;
}
void WaitLine() {
  std::string line;
  std::getline(std::cin, line);
}
// One record of the number in PPL and one in ORD.
void AddToBoth(int id) {
  Clear(PPL);
  SetInt(PPL, "PPL:ID", id);
  Add(PPL);
  Clear(ORD);
  SetInt(ORD, "ORD:ID", id);
  Add(ORD);
}

// Dies at the first write into the second database of a commit: the first
// file's pages may be written by then, the second's are not.
class DieInCommit : public Faults {
 public:
  int Before(FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
    if (op == FaultOp::Write && path.ends_with("orders.tps")) raise(SIGKILL);
    return 0;
  }
};
// Dies when the first journal is removed: past the point where the
// transaction counts as committed.
class DieAfterCommitPoint : public Faults {
 public:
  int Before(FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
    if (op == FaultOp::Delete && path.ends_with("-journal")) raise(SIGKILL);
    return 0;
  }
};

// Dies at the n-th change of any file on disk.
class DieAtChange : public Faults {
 public:
  explicit DieAtChange(int n) : left_(n) {}
  int Before(FaultOp op, std::string_view, std::int64_t, std::int64_t) override {
    if (op == FaultOp::Write || op == FaultOp::Sync || op == FaultOp::Truncate || op == FaultOp::Delete) {
      if (--left_ == 0) raise(SIGKILL);
    }
    return 0;
  }

 private:
  int left_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  SetPaths(argv[1]);
  std::string cmd = argv[2];
  if (cmd == "add-put") {
    Open(PPL, kShared);
    if (ErrorCode() != 0) return ErrorCode();
    Clear(PPL);
    SetInt(PPL, "PPL:ID", 2);
    SetString(PPL, "PPL:NAME", "Peer");
    Add(PPL);
    if (ErrorCode() != 0) return ErrorCode();
    SetString(PPL, "PPL:CITY", "Tver");
    Put(PPL);
    return ErrorCode();
  }
  if (cmd == "hold" && argc > 3) {
    Open(PPL, static_cast<int>(std::strtol(argv[3], nullptr, 0)));
    Ready();
    WaitLine();
    Close(PPL);
    return 0;
  }
  if (cmd == "exclusive-loop" && argc > 3) {
    const std::string held = argc > 4 ? std::string(argv[4]) : std::string(argv[1]) + "/held";
    for (long i = std::strtol(argv[3], nullptr, 10); i > 0; --i) {
      do Open(PPL, kExclusive);
      while (ErrorCode() == kAccessDenied);
      if (ErrorCode() != 0) return 50 + ErrorCode() % 50;
      const int fd = ::open(held.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0) return 3;
      ::close(fd);
      ::unlink(held.c_str());
      Close(PPL);
    }
    return 0;
  }
  if (cmd == "open-add" && argc > 4) {
    // Opens in the mode given, adds the record given (none for 0), closes.
    Open(PPL, static_cast<int>(std::strtol(argv[3], nullptr, 0)));
    if (ErrorCode() != 0) return ErrorCode();
    if (const long id = std::strtol(argv[4], nullptr, 10); id != 0) {
      Clear(PPL);
      SetInt(PPL, "PPL:ID", id);
      Add(PPL);
      if (ErrorCode() != 0) return ErrorCode();
    }
    Close(PPL);
    return 0;
  }
  if (cmd == "open-tell" && argc > 3) {
    Open(PPL, static_cast<int>(std::strtol(argv[3], nullptr, 0)));
    std::cout << ErrorCode() << ' ' << FileErrorText() << std::endl;
    return 0;
  }
  if (cmd == "hold-logout") {
    Open(PPL, kShared);
    Logout(1, {&PPL});
    Clear(PPL);
    SetInt(PPL, "PPL:ID", 50);
    Add(PPL);
    Ready();
    WaitLine();
    Commit();
    return ErrorCode();
  }
  if (cmd == "kill-logout" || cmd == "kill-after-commit") {
    Open(PPL, kShared);
    Open(ORD, kShared);
    Logout(1, {&PPL, &ORD});
    if (ErrorCode() != 0) return ErrorCode();
    for (int i = 0; i < 20; ++i) {
      AddToBoth(100 + i);
    }
    static DieInCommit die;
    static DieAfterCommitPoint late;
    if (cmd == "kill-logout") {
      SetFaults(&die);
    } else {
      SetFaults(&late);
    }
    Commit();
    return 99;  // not reached
  }
  if (cmd == "kill-encipher" && argc > 3) {
    static DieAtChange die(static_cast<int>(std::strtol(argv[3], nullptr, 10)));
    SetFaults(&die);
    const EncipherResult r = EncipherOwnerFiles({&PPL});
    SetFaults(nullptr);
    return r.code;
  }
  if (cmd == "kill-put-all" && argc > 3) {
    Open(PPL, kShared);
    Open(ORD, kShared);
    Logout(1, {&PPL, &ORD});
    if (ErrorCode() != 0) return ErrorCode();
    static DieAtChange die(static_cast<int>(std::strtol(argv[3], nullptr, 10)));
    SetFaults(&die);
    Clear(PPL);
    SetString(PPL, "PPL:NAME", "Иванов");
    PutAll(PPL, "PPL:BY_NAME", "PPL:LEVEL", std::int64_t{-9}, Which::kBelowZero);
    Clear(ORD);
    SetInt(ORD, "ORD:ID", 1);
    Add(ORD);
    if (ErrorCode() == 0) Commit();
    SetFaults(nullptr);
    return ErrorCode();
  }
  if (cmd == "kill-restamp" && argc > 5) {
    Owner = argv[4];
    // The station keeps both passwords of a change until it is through.
    SetPreviousOwnerPassword(&Owner, argv[5]);
    Open(PRM, kShared);
    Clear(PRM);
    SetInt(PRM, "PRM:ID", 1);
    Get(PRM, "PRM:BY_ID");
    if (ErrorCode() != 0) return 50 + ErrorCode() % 50;
    SetString(PRM, "PRM:VALUE", argv[5]);
    static DieAtChange die(static_cast<int>(std::strtol(argv[3], nullptr, 10)));
    SetFaults(&die);
    const RestampResult r = ChangeOwnerPassword({&PPL, &OWN}, argv[4], argv[5], 5.0, &PRM);
    SetFaults(nullptr);
    return r.code;
  }
  if (cmd == "logout-loop") {
    // Transactions over PPL and ORD one after another, one record in each,
    // until killed: whatever the moment, the two hold the same count.
    Open(PPL, kShared);
    Open(ORD, kShared);
    Ready();
    for (int i = 1;; ++i) {
      Logout(5, {&PPL, &ORD});
      if (ErrorCode() != 0) continue;
      AddToBoth(1000 + i);
      Commit();
    }
  }
  if (cmd == "rename" && argc > 4) {
    Open(PPL, kShared);
    Clear(PPL);
    SetInt(PPL, "PPL:ID", std::strtol(argv[3], nullptr, 10));
    Get(PPL, "PPL:BY_ID");
    if (ErrorCode() != 0) return ErrorCode();
    SetString(PPL, "PPL:NAME", argv[4]);
    Put(PPL);
    return ErrorCode();
  }
  return 101;
}
