// The settings' file work on Windows, under wine in CI. Wine keeps no
// access list of its own: it turns the one set into the file's Unix mode
// and gives back a list made from that mode (SYSTEM and its user), and it
// lets every process of its user through whatever the list says. So under
// wine the key file's list is checked to grant no one else, and the exact
// list (SYSTEM and the Administrators, protected) on Windows alone.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// (windows.h names ReplaceFileW so; ours is file_io.h's)
#undef ReplaceFile

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/settings/file_io.h"
#include "platform/text/system.h"
#include "platform/text/wide.h"

namespace kest::settings::detail {
namespace {

namespace fs = std::filesystem;

class WindowsFileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kest-file-io-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(fs::create_directory(dir_));
    SetWarningSink([this](const std::string& w) { warnings_.push_back(w); });
  }
  void TearDown() override {
    SetWarningSink({});
    SetLockWaitMs(5000);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return text::Utf8Of(dir_ / text::PathOf(name)); }

  fs::path dir_;
  std::vector<std::string> warnings_;
};

bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool IsMe(PSID sid) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  char buffer[256];
  DWORD n = 0;
  const bool ok = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &n) != 0;
  ::CloseHandle(token);
  return ok && ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
}

// The entries of a file's access list that grant something: who, as SDDL
// names them ("SY", "BA", "WD"), "me" for this process's user.
struct Granted {
  std::vector<std::string> whom;
  bool is_protected = false;
};
Granted GrantsOf(const std::string& path) {
  Granted g;
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  std::wstring name = text::Wide(path);
  if (::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd) != ERROR_SUCCESS)
    return g;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (::GetSecurityDescriptorControl(sd, &control, &revision)) g.is_protected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    if (::IsWellKnownSid(sid, WinLocalSystemSid)) {
      g.whom.push_back("SY");
    } else if (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) {
      g.whom.push_back("BA");
    } else if (::IsWellKnownSid(sid, WinWorldSid)) {
      g.whom.push_back("WD");
    } else if (IsMe(sid)) {
      g.whom.push_back("me");
    } else {
      g.whom.push_back("other");
    }
  }
  ::LocalFree(sd);
  return g;
}

void GrantEveryone(const std::string& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)", SDDL_REVISION_1, &sd,
                                                                     nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  std::wstring name = text::Wide(path);
  ASSERT_EQ(::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(sd);
}

// Whether the list grants nobody but SYSTEM, the Administrators and this
// process's user; on Windows, exactly SYSTEM and the Administrators,
// protected from the folder's list.
void ExpectPrivate(const std::string& path) {
  SCOPED_TRACE(path);
  const Granted g = GrantsOf(path);
  ASSERT_FALSE(g.whom.empty());
  if (UnderWine()) {
    for (const std::string& w : g.whom) EXPECT_TRUE(w == "SY" || w == "BA" || w == "me") << w;
    return;
  }
  EXPECT_TRUE(g.is_protected);
  EXPECT_EQ(g.whom, (std::vector<std::string>{"SY", "BA"}));
}

// A key file is written with an access list of its own: SYSTEM and the
// Administrators, nothing passed down from its folder.
TEST_F(WindowsFileIo, AKeyFileIsForSystemAndAdministratorsAlone) {
  const std::string key = Path("ключи\\handover.key");
  ASSERT_TRUE(ReplacePrivateFile(key, "kest hand-over key 1\n616263\n"));
  ExpectPrivate(key);
  ExpectPrivate(DirectoryOf(key));
  std::string content;
  EXPECT_EQ(ReadPrivateFile(key, content), ReadStatus::kOk);
  EXPECT_EQ(content, "kest hand-over key 1\n616263\n");
  EXPECT_TRUE(warnings_.empty());
  // Written again: replaced whole, still its own list.
  ASSERT_TRUE(ReplacePrivateFile(key, "kest hand-over key 1\n646566\n"));
  EXPECT_EQ(ReadPrivateFile(key, content), ReadStatus::kOk);
  EXPECT_EQ(content, "kest hand-over key 1\n646566\n");
  ExpectPrivate(key);
}

// One that everyone may read is narrowed before it is read, with a warning
// that names it, as a Linux key file wider than 0600 is.
TEST_F(WindowsFileIo, AKeyFileOpenToEveryoneIsNarrowedWithAWarning) {
  const std::string key = Path("keys\\handover.key");
  ASSERT_TRUE(ReplacePrivateFile(key, "secret"));
  GrantEveryone(key);
  const std::vector<std::string> open = GrantsOf(key).whom;
  ASSERT_NE(std::find(open.begin(), open.end(), "WD"), open.end());
  std::string content;
  EXPECT_EQ(ReadPrivateFile(key, content), ReadStatus::kOk);
  EXPECT_EQ(content, "secret");
  ExpectPrivate(key);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find(key), std::string::npos) << warnings_[0];
}

TEST_F(WindowsFileIo, MissingAndFolderNamesReadAsMissingOrFailed) {
  std::string content;
  EXPECT_EQ(ReadWholeFile(Path("none.ini"), content), ReadStatus::kMissing);
  EXPECT_EQ(ReadWholeFile(Path("no folder\\none.ini"), content), ReadStatus::kMissing);
  EXPECT_EQ(ReadPrivateFile(Path("none.key"), content), ReadStatus::kMissing);
  EXPECT_EQ(ReadWholeFile(text::Utf8Of(dir_), content), ReadStatus::kFailed);
}

// Replaced whole under a Cyrillic name; a read-only file is not writable.
TEST_F(WindowsFileIo, ReplaceWritesWholeAndReadOnlyFilesStay) {
  const std::string ini = Path("настройки.ini");
  EXPECT_FALSE(PathExists(ini));
  ASSERT_TRUE(ReplaceFile(ini, "[CFG]\r\nHALT=0\r\n"));
  std::string content;
  ASSERT_EQ(ReadWholeFile(ini, content), ReadStatus::kOk);
  EXPECT_EQ(content, "[CFG]\r\nHALT=0\r\n");
  const std::string stamp = FileStamp(ini);
  ASSERT_TRUE(ReplaceFile(ini, "[CFG]\r\nHALT=1\r\n"));
  EXPECT_NE(FileStamp(ini), stamp);
  EXPECT_EQ(FileStamp(Path("none")), "missing");
  EXPECT_TRUE(WritableFile(ini));
  EXPECT_TRUE(WritableDirectory(text::Utf8Of(dir_)));
  ::SetFileAttributesW(text::Wide(ini).c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(WritableFile(ini));
  ::SetFileAttributesW(text::Wide(ini).c_str(), FILE_ATTRIBUTE_NORMAL);
  int left = 0;
  for (const auto& e : fs::directory_iterator(dir_)) left += e.path().filename().string().front() == '.' ? 1 : 0;
  EXPECT_EQ(left, 0) << "a temporary file was left";
}

// The write lock is busy for a second holder until the first goes.
TEST_F(WindowsFileIo, TheWriteLockIsOneHoldersAtATime) {
  SetLockWaitMs(50);
  const std::string ini = Path("kest.ini");
  {
    FileLock first(ini);
    ASSERT_TRUE(first.locked());
    FileLock second(ini);
    EXPECT_FALSE(second.locked());
    EXPECT_TRUE(second.busy());
  }
  FileLock again(ini);
  EXPECT_TRUE(again.locked());
}

TEST(WindowsPaths, FoldersOfDriveAndShareNames) {
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {"C:\\kest\\w.tps", "C:\\kest"},
      {"C:\\w.tps", "C:\\"},
      {"C:w.tps", "C:"},
      {"\\\\server\\kest\\w.tps", "\\\\server\\kest"},
      {"C:/kest/w.tps", "C:/kest"},
      {"w.tps", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryOf(c.path), c.folder);
  }
}

}  // namespace
}  // namespace kest::settings::detail
