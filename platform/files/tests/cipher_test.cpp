// Files declared ENCRYPT are enciphered on disk, pages and journals, and
// a page that was tampered with is never read.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/files/cipher.h"
#include "platform/files/encipher.h"
#include "platform/files/owner_restamp.h"
#include "platform/files/tests/fixture.h"

namespace kest::files::testing {
namespace {

using detail::CountPagesUnder;
using detail::PagesUnder;

const std::string kMagic("SQLite format 3\0", 16);

class CipherTest : public FilesTest {
 protected:
  static bool Plain(const std::string& path) { return ReadAll(path).substr(0, 16) == kMagic; }
  // People declared without ENCRYPT, at path: a data set made before.
  static const Declaration& PlainPeople(const std::string& path) {
    static std::string at;
    static const Declaration d = [] {
      Declaration p = People("PLN", "Plain");
      p.attributes &= ~kEncrypt;
      p.path = &at;
      return p;
    }();
    at = path;
    return d;
  }
  // Every page of the file sound under password.
  static bool WhollyUnder(const std::string& path, const std::string& password) {
    const PagesUnder p = CountPagesUnder(path, password);
    return p.total > 0 && p.sound == p.total;
  }
  static void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Every record of PPL read by a walk; -1 when a read failed, its code
  // and text then in failed_ and why_.
  int Walked(bool add = false) {
    failed_ = 0;
    why_.clear();
    Open(PPL, kShared);
    if (ErrorCode() != 0) {
      failed_ = ErrorCode();
      why_ = FileErrorText();
      return -1;
    }
    // Every key and the file order: every page of the file is read.
    int n = 0;
    for (const char* key : {"PPL:BY_ID", "PPL:BY_NAME", "PPL:BY_CITY", "PPL:BY_AGE", ""}) {
      if (*key != '\0') {
        Set(PPL, key);
      } else {
        Set(PPL);
      }
      int walked = 0;
      for (;;) {
        Next(PPL);
        if (ErrorCode() == kNoRecord) break;
        if (ErrorCode() != 0) {
          failed_ = ErrorCode();
          why_ = FileErrorText();
          Close(PPL);
          return -1;
        }
        ++walked;
      }
      if (std::string_view(key) != "PPL:BY_CITY") n = walked;
    }
    if (add) {  // the record counter's page is read by an ADD alone
      AddPerson(PPL, 100000, "Added");
      if (ErrorCode() != 0) {
        failed_ = ErrorCode();
        why_ = FileErrorText();
        Close(PPL);
        return -1;
      }
    }
    Close(PPL);
    return n;
  }
  int failed_ = 0;
  std::string why_;
};

TEST_F(CipherTest, RecordTextsReachNeitherTheFileNorItsJournalInTheClear) {
  Open(PPL, kShared);
  Open(ORD, kShared);
  for (int i = 1; i <= 120; ++i) AddPerson(PPL, i, "Zelenogradsky" + std::to_string(i), "Murm" + std::to_string(i));
  Clear(ORD);
  SetInt(ORD, "ORD:ID", 1);
  SetString(ORD, "ORD:TEXT", "an order kept in the clear");
  Add(ORD);
  // A transaction under way: the journal holds the records as they were.
  Logout(5.0, {&PPL});
  ASSERT_EQ(ErrorCode(), 0);
  for (int i = 1; i <= 120; i += 7) {
    ASSERT_TRUE(GetPerson(PPL, i));
    SetString(PPL, "PPL:NAME", "Vorkutinsky" + std::to_string(i));
    Put(PPL);
    ASSERT_EQ(ErrorCode(), 0);
  }
  const std::string journal = ReadAll(PeoplePath + "-journal");
  ASSERT_GT(journal.size(), 4096u);
  for (const std::string& bytes : {ReadAll(PeoplePath), journal}) {
    for (const char* text : {"Zelenogradsky", "Vorkutinsky", "Murm1", "SQLite format", "_kest_tables"})
      EXPECT_EQ(bytes.find(text), std::string::npos) << text;
  }
  Commit();
  ASSERT_EQ(ErrorCode(), 0);
  Close(PPL);
  Close(ORD);
  EXPECT_EQ(ReadAll(PeoplePath).find("Vorkutinsky"), std::string::npos);
  // What is not declared ENCRYPT stays as it was.
  EXPECT_TRUE(Plain(OrdersPath));
  EXPECT_NE(ReadAll(OrdersPath).find("an order kept in the clear"), std::string::npos);
  Create(OWN);
  EXPECT_TRUE(Plain(OwnedPath));
  EXPECT_EQ(Walked(), 120);
}

TEST_F(CipherTest, TheStockLibraryAndShellCannotReadIt) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Zelenogradsky");
  Close(PPL);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(PeoplePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_NOTADB);
  sqlite3_close(db);
  // The shell, where the machine has one.
  const char* shells[] = {"/usr/bin/sqlite3", "/usr/local/bin/sqlite3"};
  for (const char* shell : shells) {
    if (::access(shell, X_OK) != 0) continue;
    const std::string out = dir_ + "/shell.out";
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      execl(shell, shell, "-readonly", PeoplePath.c_str(), "SELECT NAME FROM data;", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string said = ReadAll(out);
    EXPECT_EQ(said.find("Zelenogradsky"), std::string::npos) << said;
    EXPECT_NE(said.find("not a database"), std::string::npos) << said;
    break;
  }
}

// One bit flipped anywhere, page by page, in the body and in the trailer:
// the file is refused, no record of it is read, and the file is left as
// it is.
TEST_F(CipherTest, AFlippedBitInAnyPageIsDetected) {
  Open(PPL, kShared);
  for (int i = 1; i <= 120; ++i) AddPerson(PPL, i, "Person" + std::to_string(i) + std::string(12, 'c'));
  Close(PPL);
  const std::string good = ReadAll(PeoplePath);
  ASSERT_EQ(good.size() % 4096, 0u);
  const std::size_t pages = good.size() / 4096;
  ASSERT_GE(pages, 4u);
  ASSERT_EQ(Walked(), 120);
  // Places within a page: the body, the nonce, the tag, the key check, the salt.
  for (std::size_t page = 0; page < pages; ++page) {
    for (std::size_t at : {std::size_t{0}, std::size_t{17}, std::size_t{2000}, std::size_t{4039}, std::size_t{4041},
                           std::size_t{4060}, std::size_t{4075}, std::size_t{4090}}) {
      SCOPED_TRACE("page " + std::to_string(page + 1) + " byte " + std::to_string(at));
      std::string bad = good;
      bad[page * 4096 + at] = static_cast<char>(bad[page * 4096 + at] ^ 0x10);
      WriteAll(PeoplePath, bad);
      const int walked = Walked(true);
      EXPECT_EQ(walked, -1) << "read silently";
      EXPECT_NE(failed_, 0);
      // Past the first page (or in its body) it is a damaged file.
      if (page > 0 || at < 4040) {
        EXPECT_EQ(failed_, kBadLayout) << why_;
      }
      EXPECT_EQ(ReadAll(PeoplePath), bad);
    }
  }
  WriteAll(PeoplePath, good);
  EXPECT_EQ(Walked(), 120);
}

TEST_F(CipherTest, AWrongPasswordIsRefusedWith5) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Zelenogradsky");
  Close(PPL);
  const std::string before = ReadAll(PeoplePath);
  for (const char* guess : {"Secret", "secret2", "x"}) {
    Owner = guess;
    Open(PPL, kShared);
    EXPECT_EQ(ErrorCode(), kAccessDenied) << guess;
    EXPECT_EQ(FileErrorText(), "неверный пароль владельца");
    Create(PPL);  // nor is it replaced
    EXPECT_EQ(ErrorCode(), kAccessDenied);
  }
  EXPECT_EQ(ReadAll(PeoplePath), before);
  Owner = "secret  ";  // trailing blanks do not count
  EXPECT_EQ(Walked(), 1);
}

TEST_F(CipherTest, AChangedPasswordEnciphersEveryPageAgain) {
  Open(PPL, kShared);
  for (int i = 1; i <= 60; ++i) AddPerson(PPL, i, "Person" + std::to_string(i));
  Close(PPL);
  const std::string before = ReadAll(PeoplePath);
  const RestampResult r = ChangeOwnerPassword({&PPL}, "secret", "fresh");
  ASSERT_EQ(r.code, 0) << r.detail;
  EXPECT_TRUE(r.reenciphered);
  EXPECT_EQ(r.pages, static_cast<int>(before.size() / 4096));
  EXPECT_TRUE(WhollyUnder(PeoplePath, "fresh"));
  EXPECT_EQ(CountPagesUnder(PeoplePath, "secret").sound, 0);
  EXPECT_FALSE(std::filesystem::exists(PeoplePath + "-enciphered"));
  const std::string after = ReadAll(PeoplePath);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t page = 0; page < after.size() / 4096; ++page)
    EXPECT_NE(after.substr(page * 4096, 4096), before.substr(page * 4096, 4096)) << page + 1;
  Owner = "fresh";
  EXPECT_EQ(Walked(), 60);
  Owner = "secret";
  EXPECT_EQ(Walked(), -1);
  EXPECT_EQ(failed_, kAccessDenied);
  // No password, no key: the change is refused.
  Owner = "fresh";
  EXPECT_EQ(ChangeOwnerPassword({&PPL}, "fresh", "").code, kAccessDenied);
  EXPECT_EQ(Walked(), 60);
}

// A data set made before the driver enciphered: read as it is until it
// is enciphered in place, after which no text of it is left in the clear.
TEST_F(CipherTest, APlainFileIsEncipheredInPlace) {
  const std::string plain = dir_ + "/plain.tps";
  {
    const Declaration& PLAIN = PlainPeople(plain);
    Create(PLAIN);
    Open(PLAIN, kShared);
    for (int i = 1; i <= 80; ++i) AddPerson(PLAIN, i, "Zelenogradsky" + std::to_string(i));
    Close(PLAIN);
  }
  ASSERT_TRUE(Plain(plain));
  PeoplePath = plain;
  EXPECT_EQ(Walked(), 80);  // the plain file still opens
  EXPECT_EQ(PlainFiles({&PPL, &ORD}), std::vector<std::string>{plain});
  // Refused while this process has it open; nothing changes.
  Open(PPL, kShared);
  EncipherResult r = EncipherOwnerFiles({&PPL});
  EXPECT_EQ(r.code, kAccessDenied);
  EXPECT_TRUE(Plain(plain));
  Close(PPL);
  std::vector<std::string> seen;
  r = EncipherOwnerFiles({&PPL, &ORD}, [&](int done, int total, const std::string& file) {
    seen.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + file);
  });
  ASSERT_EQ(r.code, 0) << r.detail;
  EXPECT_EQ(r.enciphered, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"0/1 " + plain, "1/1 "}));
  EXPECT_FALSE(Plain(plain));
  EXPECT_EQ(ReadAll(plain).find("Zelenogradsky"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(plain + "-enciphered"));
  EXPECT_TRUE(PlainFiles({&PPL}).empty());
  EXPECT_EQ(Walked(), 80);
  Owner = "guess";
  EXPECT_EQ(Walked(), -1);
  EXPECT_EQ(failed_, kAccessDenied);
}

// ENCRYPT without OWNER (the collector's hand-over files): no verifier in
// the table, so a file made without the password opens with or without it
// and stays plain; once enciphered, its first page alone tells the right
// password from a wrong one, and an open without one reads nothing.
TEST_F(CipherTest, AFileWithoutAVerifierIsToldItsPasswordByItsPages) {
  static std::string password, at;
  static const Declaration& HND = *[] {
    static Declaration d = People("HND", "HandOver");
    d.attributes = kEncrypt | kCreate | kThread;
    d.owner = &password;
    d.path = &at;
    return &d;
  }();
  at = dir_ + "/handover.tps";
  auto walk = [&] {
    Open(HND, kShared);
    const int code = ErrorCode();
    int n = 0;
    if (code == 0) {
      Set(HND);
      for (Next(HND); ErrorCode() == 0; Next(HND)) ++n;
      Close(HND);
    }
    return code == 0 ? n : -code;
  };
  auto key = [&](const std::vector<std::string>& passwords) { return FirstPageKey(HND, passwords).kind; };
  EXPECT_EQ(key({"Передача"}), FileKey::kMissing);
  password.clear();
  Create(HND);
  Open(HND, kShared);
  for (int i = 1; i <= 30; ++i) AddPerson(HND, i, "Zelenogradsky" + std::to_string(i));
  Close(HND);
  ASSERT_TRUE(Plain(at));
  EXPECT_EQ(key({"Передача"}), FileKey::kPlain);
  password = "Передача";
  EXPECT_EQ(walk(), 30) << "a plain file made before opens with the password";
  Open(HND, kShared);
  AddPerson(HND, 31, "Zelenogradsky31");
  Close(HND);
  EXPECT_TRUE(Plain(at)) << "and stays plain until it is enciphered";
  ASSERT_EQ(EncipherOwnerFiles({&HND}).code, 0);
  EXPECT_FALSE(Plain(at));
  EXPECT_EQ(ReadAll(at).find("Zelenogradsky"), std::string::npos);
  EXPECT_EQ(walk(), 31);
  const FileKey k = FirstPageKey(HND, {"другой", "Передача"});
  EXPECT_EQ(k.kind, FileKey::kUnder);
  EXPECT_EQ(k.index, 1);
  EXPECT_EQ(key({"другой"}), FileKey::kUnderNone);
  const std::string before = ReadAll(at);
  password = "другой";
  EXPECT_EQ(walk(), -kAccessDenied);
  EXPECT_EQ(FileErrorText(), "неверный пароль владельца");
  password.clear();
  EXPECT_LT(walk(), 0) << "no password reads nothing";
  EXPECT_EQ(ReadAll(at), before);
  // the one before it still opens it, as the collector keeps it
  password = "новый";
  SetPreviousOwnerPasswords(&password, {"Передача"});
  EXPECT_EQ(walk(), 31);
  SetPreviousOwnerPasswords(&password, {});
  {
    std::string flipped = ReadAll(at);
    flipped[200] = static_cast<char>(flipped[200] ^ 1);
    WriteAll(dir_ + "/flipped.tps", flipped);
    at = dir_ + "/flipped.tps";
    EXPECT_EQ(key({"Передача"}), FileKey::kDamaged);
  }
  WriteAll(dir_ + "/garbage.tps", std::string(5000, 'x'));
  at = dir_ + "/garbage.tps";
  EXPECT_EQ(key({"Передача"}), FileKey::kNotCiphered);
}

// The process is killed at every write and sync of the encipherment in
// turn: afterwards the file is the whole plain one or the whole enciphered
// one, and opens with the owner password either way.
TEST_F(CipherTest, AKillAtEveryStepOfTheEnciphermentLeavesTheFileWhole) {
  // Made under another name (this process took people.tps as enciphered)
  // and put in its place.
  const std::string path = dir_ + "/made-plain.tps";
  const Declaration& PLAIN = PlainPeople(path);
  Create(PLAIN);
  Open(PLAIN, kShared);
  for (int i = 1; i <= 150; ++i) AddPerson(PLAIN, i, "Zelenogradsky" + std::to_string(i));
  Close(PLAIN);
  std::filesystem::rename(path, PeoplePath);
  ASSERT_TRUE(Plain(PeoplePath));
  int n = 1, left_plain = 0;
  for (;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 400);
    const std::optional<bool> ended = PeerKilled(dir_, {"kill-encipher", std::to_string(n)});
    ASSERT_TRUE(ended.has_value());
    const bool killed = *ended;
    EXPECT_EQ(Walked(), 150) << why_;
    if (!Plain(PeoplePath)) {
      EXPECT_TRUE(WhollyUnder(PeoplePath, "secret"));
    }
    if (!killed) {
      EXPECT_FALSE(Plain(PeoplePath));
      EXPECT_EQ(ReadAll(PeoplePath).find("Zelenogradsky"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists(PeoplePath + "-enciphered"));
      break;
    }
    // Plain until the copy takes its place, enciphered from then on.
    if (Plain(PeoplePath)) ++left_plain;
  }
  EXPECT_GT(left_plain, 5);
  EXPECT_GT(n, 5);
  std::printf("encipherment in place: killed at each of %d steps\n", n - 1);
}

// A file left wholly under the previous password (a change that could
// not reach it) stays so while it is written, and is written again as a
// whole under the current one when the files are next brought up to date.
TEST_F(CipherTest, AFileUnderThePreviousPasswordCatchesUpAsAWhole) {
  Open(PPL, kShared);
  for (int i = 1; i <= 60; ++i) AddPerson(PPL, i, "Person" + std::to_string(i));
  Close(PPL);
  Owner = "fresh";
  SetPreviousOwnerPassword(&Owner, "secret");
  ASSERT_EQ(ChangeOwnerPassword({&PPL}, "secret", "fresh").code, 0);
  EXPECT_TRUE(WhollyUnder(PeoplePath, "fresh"));
  // Put the file back under the old password, with the new verifier.
  Owner = "secret";
  SetPreviousOwnerPassword(&Owner, "fresh");
  const EncipherResult back = EncipherOwnerFiles({&PPL});
  ASSERT_EQ(back.code, 0);
  EXPECT_GT(back.pages, 0);
  ASSERT_TRUE(WhollyUnder(PeoplePath, "secret"));
  Owner = "fresh";
  SetPreviousOwnerPassword(&Owner, "secret");
  EXPECT_EQ(Walked(true), 60);  // both are known: it opens, and takes a record
  EXPECT_TRUE(WhollyUnder(PeoplePath, "secret"));
  const EncipherResult caught = EncipherOwnerFiles({&PPL});
  ASSERT_EQ(caught.code, 0) << caught.detail;
  EXPECT_EQ(caught.pages, CountPagesUnder(PeoplePath, "fresh").total);
  EXPECT_TRUE(WhollyUnder(PeoplePath, "fresh"));
  EXPECT_EQ(EncipherOwnerFiles({&PPL}).pages, 0);  // nothing left behind
  SetPreviousOwnerPassword(&Owner, "");
  EXPECT_EQ(Walked(), 61) << why_;
}

}  // namespace
}  // namespace kest::files::testing
