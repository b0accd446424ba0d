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
#include <functional>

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

  static constexpr std::size_t kPage = 4096;
  static std::string PageOf(const std::string& bytes, std::size_t page) {
    return bytes.substr((page - 1) * kPage, kPage);
  }
  static void PutPage(std::string& bytes, std::size_t page, const std::string& image) {
    bytes.replace((page - 1) * kPage, kPage, image);
  }
  // The form byte of every page's trailer (0 the older form).
  static std::vector<int> Forms(const std::string& path) {
    const std::string bytes = ReadAll(path);
    std::vector<int> out;
    for (std::size_t at = 0; at + kPage <= bytes.size(); at += kPage)
      out.push_back(static_cast<unsigned char>(bytes[at + kPage - 4]));
    return out;
  }
  // 120 people with long names in PeoplePath: several pages of records.
  static void FillPeople(int n = 120) {
    Open(PPL, kShared);
    for (int i = 1; i <= n; ++i) AddPerson(PPL, i, "Person" + std::to_string(i) + std::string(12, 'c'));
    Close(PPL);
  }
  // A file of PPL at path with the same records, made the same way.
  static void FillOther(const std::string& path) {
    const std::string keep = PeoplePath;
    PeoplePath = path;
    Create(PPL);
    FillPeople();
    PeoplePath = keep;
  }

  // The file and its journal as a stop would leave them right before the
  // first page of a transaction reached the file: the journal is hot, and
  // rolling it back gives the records as they were.
  struct Hot {
    std::string file, journal;
  };
  static Hot HotJournal(const std::string& path) {
    struct Snapshot : Faults {
      std::string path;
      Hot hot;
      bool taken = false;
      int Before(FaultOp op, std::string_view at, std::int64_t, std::int64_t) override {
        if (op == FaultOp::Write && !taken && at == path) {
          taken = true;
          hot = {ReadAll(path), ReadAll(path + "-journal")};
        }
        return 0;
      }
    } snap;
    snap.path = std::filesystem::canonical(path).string();
    const std::string keep = PeoplePath;
    PeoplePath = path;
    Open(PPL, kShared);
    Logout(5.0, {&PPL});
    for (int i = 1; i <= 120; i += 7) {
      if (!GetPerson(PPL, i)) break;
      SetString(PPL, "PPL:NAME", "Renamed" + std::to_string(i));
      Put(PPL);
    }
    SetFaults(&snap);
    Commit();
    SetFaults(nullptr);
    Close(PPL);
    PeoplePath = keep;
    return snap.hot;
  }
  // The journal's records: offset of each page-number word.
  static std::vector<std::size_t> Records(const std::string& journal) {
    auto get32 = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(journal[at])) << 24 |
             static_cast<std::size_t>(static_cast<unsigned char>(journal[at + 1])) << 16 |
             static_cast<std::size_t>(static_cast<unsigned char>(journal[at + 2])) << 8 |
             static_cast<std::size_t>(static_cast<unsigned char>(journal[at + 3]));
    };
    std::vector<std::size_t> out;
    if (journal.size() < 28) return out;
    const std::size_t header = get32(20), records = get32(8);
    for (std::size_t i = 0; i < records && header + (i + 1) * (kPage + 8) <= journal.size(); ++i)
      out.push_back(header + i * (kPage + 8));
    return out;
  }
  // The peer brings PPL up to date, killed at every write and sync in
  // turn: afterwards the file is wholly as it was (before(path)) or wholly
  // enciphered in the current form, and opens with the owner password
  // either way.
  void KillEveryStepOfTheRewrite(const std::function<bool(const std::string&)>& before, const char* what) {
    int n = 1, left_before = 0;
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
      const bool still = before(PeoplePath);
      if (!still) {
        EXPECT_EQ(Forms(PeoplePath), std::vector<int>(Forms(PeoplePath).size(), 1));
      }
      if (!killed) {
        EXPECT_FALSE(still);
        EXPECT_EQ(ReadAll(PeoplePath).find("Zelenogradsky"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(PeoplePath + "-enciphered"));
        break;
      }
      // As before until the copy takes its place, enciphered from then on.
      if (still) ++left_before;
    }
    EXPECT_GT(left_before, 5);
    EXPECT_GT(n, 5);
    std::printf("%s: killed at each of %d steps\n", what, n - 1);
  }
  // 150 people made under another name by declaration d and put in
  // PeoplePath's place (this process took that name as enciphered).
  void PlacePeople(const Declaration& d, const std::string& path) {
    Create(d);
    Open(d, kShared);
    for (int i = 1; i <= 150; ++i) AddPerson(d, i, "Zelenogradsky" + std::to_string(i));
    Close(d);
    std::filesystem::rename(path, PeoplePath);
  }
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

// Whether another process finds the file's write lock taken (the byte of
// the lock SQLite takes for a write transaction, held by this process).
bool WriteLockSeenElsewhere(const std::string& path) {
  const pid_t self = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000001;  // the byte after the pending one
    lock.l_len = 1;
    const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_WRLCK && lock.l_pid == self;
    _exit(held ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A station reads its enciphered files from disk at times (which password
// a file is under, its pages counted, the first page of a file whose page
// it meets before that one): its write lock stays taken all along. A
// descriptor of its own, closed, would drop every lock the process holds
// on the file, and a second station would write into it at the same time.
// The steps are an import's, writes and a refused add among them.
TEST_F(CipherTest, AStationsWriteLockOutlastsItsReadsOfTheFileFromDisk) {
  Open(PPL, kShared);
  for (int i = 1001; i <= 1060; ++i) AddPerson(PPL, i, "Person" + std::to_string(i), "C" + std::to_string(i));
  ASSERT_EQ(ErrorCode(), 0);
  Close(PPL);
  // (as an import writes: its files in one transaction, a record added first)
  Open(PPL, kShared);
  Open(ORD, kShared);
  Logout(5.0, {&PPL, &ORD});
  ASSERT_EQ(ErrorCode(), 0);
  ASSERT_TRUE(WriteLockSeenElsewhere(PeoplePath)) << "no write lock at the start";
  const struct Step {
    const char* what;
    std::function<void()> step;
  } steps[] = {
      {"a record added", [] { AddPerson(PPL, 1061, "Added"); }},
      {"records rewritten",
       [] {
         for (int i = 1001; i <= 1060; i += 5) {
           ASSERT_TRUE(GetPerson(PPL, i));
           SetString(PPL, "PPL:NAME", "Renamed" + std::to_string(i));
           Put(PPL);
           ASSERT_EQ(ErrorCode(), 0);
         }
       }},
      {"a record whose key is taken, refused", [] { AddPerson(PPL, 1007, "Twice"); }},
      {"the password of the first page looked at", [] { FirstPageKey(PPL, {"secret"}); }},
      {"the pages counted under the password", [] { CountPagesUnder(PeoplePath, "secret"); }},
  };
  for (const Step& s : steps) {
    s.step();
    EXPECT_TRUE(WriteLockSeenElsewhere(PeoplePath)) << "the write lock was gone after " << s.what;
  }
  Commit();
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_FALSE(WriteLockSeenElsewhere(PeoplePath));
  EXPECT_TRUE(GetPerson(PPL, 1061));
  Close(PPL);
  Close(ORD);
  EXPECT_TRUE(WhollyUnder(PeoplePath, "secret"));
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

// The connection this station keeps for its next transaction over a file
// neither holds up the change of the password nor outlives the file it
// replaces: the next transaction writes the new file.
TEST_F(CipherTest, AConnectionKeptForTransactionsFollowsTheFileAChangedPasswordReplaced) {
  Open(PPL, kShared);
  Logout(1, {&PPL});
  AddPerson(PPL, 1, "One");
  Commit();
  ASSERT_EQ(ErrorCode(), 0);
  const RestampResult r = ChangeOwnerPassword({&PPL}, "secret", "fresh");
  ASSERT_EQ(r.code, 0) << r.detail;
  EXPECT_TRUE(r.reenciphered);
  Owner = "fresh";
  Logout(1, {&PPL});
  AddPerson(PPL, 2, "Two");
  Commit();
  ASSERT_EQ(ErrorCode(), 0);
  Close(PPL);
  EXPECT_TRUE(WhollyUnder(PeoplePath, "fresh"));
  EXPECT_EQ(Walked(), 2);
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

TEST_F(CipherTest, AKillAtEveryStepOfTheEnciphermentLeavesTheFileWhole) {
  const std::string path = dir_ + "/made-plain.tps";
  PlacePeople(PlainPeople(path), path);
  ASSERT_TRUE(Plain(PeoplePath));
  KillEveryStepOfTheRewrite([](const std::string& p) { return Plain(p); }, "encipherment in place");
}

// The same of the move of a file of the older form into the current one.
TEST_F(CipherTest, AKillAtEveryStepOfTheMoveToTheCurrentFormLeavesTheFileWhole) {
  const std::string path = dir_ + "/made-older.tps";
  {
    detail::MakeFilesOfTheOlderForm(true);
    const std::string keep = PeoplePath;
    PeoplePath = path;
    Create(PPL);
    Open(PPL, kShared);
    for (int i = 1; i <= 150; ++i) AddPerson(PPL, i, "Zelenogradsky" + std::to_string(i));
    Close(PPL);
    detail::MakeFilesOfTheOlderForm(false);
    PeoplePath = keep;
    std::filesystem::rename(path, PeoplePath);
  }
  ASSERT_EQ(Forms(PeoplePath), std::vector<int>(Forms(PeoplePath).size(), 0));
  KillEveryStepOfTheRewrite(
      [](const std::string& p) {
        const std::vector<int> f = Forms(p);
        return !f.empty() && f == std::vector<int>(f.size(), 0);
      },
      "move to the current form");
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

// A page is bound to its file and its place: moved within the file, taken
// from another file under the same password, or from an older copy of the
// file under the password before a change, it is a damaged page, no record
// of the file is read, and the file is left as it is.
TEST_F(CipherTest, APageFromAnotherPlaceFileOrPasswordIsRefused) {
  FillPeople();
  const std::string good = ReadAll(PeoplePath);
  ASSERT_GE(good.size() / kPage, 4u);
  const std::string other_path = dir_ + "/other.tps";
  FillOther(other_path);
  const std::string other = ReadAll(other_path);
  ASSERT_EQ(other.size(), good.size());
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::vector<Case> cases;
  {
    std::string b = good;
    PutPage(b, 2, PageOf(good, 3));
    PutPage(b, 3, PageOf(good, 2));
    cases.push_back({"pages 2 and 3 swapped", b, detail::kFailedCheck});
  }
  {
    std::string b = good;
    PutPage(b, 2, PageOf(good, 4));
    cases.push_back({"page 4 also at 2", b, detail::kFailedCheck});
  }
  {
    std::string b = good;
    PutPage(b, 3, PageOf(other, 3));
    cases.push_back({"page 3 of another file", b, detail::kOtherFile});
  }
  {
    std::string b = good;
    PutPage(b, 1, PageOf(other, 1));
    cases.push_back({"page 1 of another file", b, detail::kOtherFile});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(PeoplePath, c.bytes);
    EXPECT_EQ(Walked(true), -1) << "read silently";
    EXPECT_EQ(failed_, kBadLayout) << why_;
    EXPECT_NE(why_.find(c.reason), std::string::npos) << why_;
    EXPECT_NE(why_.find(PeoplePath), std::string::npos) << why_;
    EXPECT_EQ(ReadAll(PeoplePath), c.bytes);
  }
  WriteAll(PeoplePath, good);
  EXPECT_EQ(Walked(), 120);
}

// The old image of a page put back after a change of the password (say,
// the one of the accounts file that held an account's old password hash)
// is refused, though the station still knows the password it was under.
TEST_F(CipherTest, APageFromBeforeAChangeOfThePasswordIsRefused) {
  FillPeople();
  const std::string before = ReadAll(PeoplePath);
  Owner = "fresh";
  SetPreviousOwnerPassword(&Owner, "secret");
  ASSERT_EQ(ChangeOwnerPassword({&PPL}, "secret", "fresh").code, 0);
  const std::string after = ReadAll(PeoplePath);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t page : {std::size_t{2}, after.size() / kPage}) {
    SCOPED_TRACE(page);
    std::string bad = after;
    PutPage(bad, page, PageOf(before, page));
    WriteAll(PeoplePath, bad);
    EXPECT_EQ(Walked(true), -1) << "read silently";
    EXPECT_EQ(failed_, kBadLayout) << why_;
    EXPECT_NE(why_.find(detail::kOtherPassword), std::string::npos) << why_;
  }
  WriteAll(PeoplePath, after);
  EXPECT_EQ(Walked(), 120);
  SetPreviousOwnerPassword(&Owner, "");
}

// A hot journal rolls back as it should; with two of its page numbers
// swapped, or with the journal of another file in its place, its images
// are refused as damaged pages and none of them is taken for a page.
TEST_F(CipherTest, AJournalsImagesAreBoundToTheirPageAndFile) {
  FillPeople();
  const std::string journal = PeoplePath + "-journal";
  const Hot hot = HotJournal(PeoplePath);
  const std::vector<std::size_t> records = Records(hot.journal);
  ASSERT_GE(records.size(), 2u) << hot.journal.size();
  const std::string other_path = dir_ + "/other.tps";
  FillOther(other_path);
  const Hot other = HotJournal(other_path);
  ASSERT_EQ(Records(other.journal).size(), records.size());

  // As it was left: rolled back, every record as before the transaction.
  WriteAll(PeoplePath, hot.file);
  WriteAll(journal, hot.journal);
  ASSERT_EQ(Walked(), 120) << why_;
  Open(PPL, kShared);
  ASSERT_TRUE(GetPerson(PPL, 8));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Person8" + std::string(12, 'c'));
  Close(PPL);

  struct Case {
    const char* what;
    std::string journal;
    const char* reason;
  };
  std::vector<Case> cases;
  {
    std::string j = hot.journal;
    const std::string a = j.substr(records[0], 4), b = j.substr(records[1], 4);
    j.replace(records[0], 4, b);
    j.replace(records[1], 4, a);
    cases.push_back({"two page numbers swapped", j, detail::kFailedCheck});
  }
  cases.push_back({"the journal of another file", other.journal, detail::kOtherFile});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(PeoplePath, hot.file);
    WriteAll(journal, c.journal);
    EXPECT_EQ(Walked(), -1) << "rolled back silently";
    EXPECT_EQ(failed_, kBadLayout) << why_;
    EXPECT_NE(why_.find(std::string("в журнале ") + c.reason), std::string::npos) << why_;
    EXPECT_NE(why_.find(journal), std::string::npos) << why_;
    EXPECT_TRUE(std::filesystem::exists(journal)) << "the journal is kept for a sound rollback";
  }
  // The journal as it was left still rolls the file back.
  WriteAll(PeoplePath, hot.file);
  WriteAll(journal, hot.journal);
  EXPECT_EQ(Walked(), 120) << why_;
}

// A file whose pages are of the older form (before they were bound to
// their file) opens and is written in that form, so that it stays whole
// for a station of the older kind, until the files are brought up to
// date: then it is written again, once, whole, in the current form.
TEST_F(CipherTest, AFileOfTheOlderFormIsWrittenAgainOnceInTheCurrentOne) {
  struct Older {
    Older() { detail::MakeFilesOfTheOlderForm(true); }
    ~Older() { detail::MakeFilesOfTheOlderForm(false); }
  };
  PeoplePath = dir_ + "/older.tps";
  {
    Older older;
    Create(PPL);
    FillPeople(80);
  }
  const std::vector<int> forms = Forms(PeoplePath);
  ASSERT_GE(forms.size(), 3u);
  EXPECT_EQ(forms, std::vector<int>(forms.size(), 0));
  EXPECT_EQ(Walked(true), 80);  // a transaction keeps it so
  EXPECT_EQ(Forms(PeoplePath), std::vector<int>(Forms(PeoplePath).size(), 0));
  const EncipherResult r = EncipherOwnerFiles({&PPL});
  ASSERT_EQ(r.code, 0) << r.detail;
  EXPECT_EQ(r.enciphered, 0);
  EXPECT_EQ(r.pages, static_cast<int>(Forms(PeoplePath).size()));
  EXPECT_EQ(Forms(PeoplePath), std::vector<int>(Forms(PeoplePath).size(), 1));
  EXPECT_TRUE(WhollyUnder(PeoplePath, "secret"));
  EXPECT_EQ(Walked(), 81) << why_;
  EXPECT_EQ(EncipherOwnerFiles({&PPL}).pages, 0);  // once
  EXPECT_EQ(Walked(), 81);
}

// A file cut inside its last page is refused at its open as a damaged
// file, enciphered or plain, and is left as it is.
TEST_F(CipherTest, AFileCutInsideAPageIsRefusedAtOpen) {
  FillPeople();
  Open(ORD, kShared);
  for (int i = 1; i <= 40; ++i) {
    Clear(ORD);
    SetInt(ORD, "ORD:ID", i);
    SetString(ORD, "ORD:TEXT", "order " + std::to_string(i) + std::string(40, 'o'));
    Add(ORD);
  }
  Close(ORD);
  for (const Declaration* d : {&PPL, &ORD}) {
    SCOPED_TRACE(d->label);
    const std::string path = *d->path;
    const std::string good = ReadAll(path);
    ASSERT_EQ(good.size() % kPage, 0u);
    for (std::size_t cut : {std::size_t{1}, std::size_t{100}, kPage - 1}) {
      const std::string bad = good.substr(0, good.size() - cut);
      WriteAll(path, bad);
      Open(*d, kShared);
      EXPECT_EQ(ErrorCode(), kBadLayout) << cut;
      EXPECT_NE(FileErrorText().find(detail::kCut), std::string::npos) << FileErrorText();
      EXPECT_NE(FileErrorText().find(path), std::string::npos) << FileErrorText();
      if (ErrorCode() == 0) Close(*d);
      EXPECT_EQ(ReadAll(path), bad);
    }
    WriteAll(path, good);
    Open(*d, kShared);
    EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
    Close(*d);
  }
}

// Cut while it is open, between two reads: the next read's transaction
// refuses it, and once whole again it reads as before.
TEST_F(CipherTest, AFileCutWhileOpenIsRefusedAtTheNextRead) {
  FillPeople();
  Open(PPL, kShared);
  ASSERT_TRUE(GetPerson(PPL, 1));
  const std::string good = ReadAll(PeoplePath);
  WriteAll(PeoplePath, good.substr(0, good.size() - 100));
  EXPECT_FALSE(GetPerson(PPL, 2));
  EXPECT_EQ(ErrorCode(), kBadLayout);
  EXPECT_NE(FileErrorText().find(detail::kCut), std::string::npos) << FileErrorText();
  WriteAll(PeoplePath, good);
  EXPECT_TRUE(GetPerson(PPL, 2));
}

// A hand-over file whose owner variable the data set says was enciphered:
// found plain in a folder it was put there since (or written by a station
// without the password) and is refused; a server table is never
// enciphered, and opens.
class CipherOnBoth : public StoreTest {};
KEST_ON_BOTH_STORES(CipherOnBoth);

TEST_P(CipherOnBoth, AFileFoundPlainAfterItsFilesWereEncipheredIsRefusedInAFolderOnly) {
  static std::string password, at;
  static const Declaration& HND = *[] {
    static Declaration d = People("HNP", "HandOver");
    d.attributes = kEncrypt | kCreate | kThread;
    d.owner = &password;
    d.path = &at;
    return &d;
  }();
  struct Forget {
    ~Forget() {
      SetOwnerFilesEnciphered(&password, false);
      password.clear();
    }
  } forget;
  at = dir_ + "/handover.tps";
  password.clear();
  Create(HND);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  Open(HND, kShared);
  AddPerson(HND, 1, "Zelenogradsky");
  Close(HND);
  password = "Передача";
  Open(HND, kShared);
  EXPECT_EQ(ErrorCode(), 0) << "a plain file made before the password opens";
  Close(HND);
  SetOwnerFilesEnciphered(&password, true);
  Open(HND, kShared);
  if (server()) {
    EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
  } else {
    EXPECT_EQ(ErrorCode(), kAccessDenied);
    EXPECT_NE(FileErrorText().find("не зашифрован"), std::string::npos) << FileErrorText();
    EXPECT_NE(FileErrorText().find(at), std::string::npos) << FileErrorText();
  }
  Close(HND);
  // Without a password there is nothing to be enciphered under.
  password.clear();
  Open(HND, kShared);
  EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
  Close(HND);
}

}  // namespace
}  // namespace kest::files::testing
