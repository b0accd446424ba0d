// What one login leaves of the typed password in the process's memory,
// typed key by key into the real Qt entry (offscreen): every copy of it in
// every writable mapping of the process (/proc/self/maps, read through
// /proc/self/mem), in UTF-8 (the window models and the program's strings),
// UTF-16 (Qt's strings) and Windows-1251 (the form the password code
// hashes), whole or by its last characters alone (a copy given back to the
// heap loses its first bytes to the allocator), counted before the login
// and after it.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <sys/mman.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/kest/tests/screen_fixture.h"
#include "core/passwords.h"
#include "platform/text/text.h"

namespace kest::testing {
namespace {

namespace rt = kest::runtime;

// What the Qt entry keeps that the program cannot reach, as measured here
// after the login window has gone (docs/core.md, "Where a password goes"):
// nothing. While the window is open the entry holds the text (UTF-16),
// and Qt zeroes it when the entry goes.
constexpr std::size_t kQtRemnants = 0;

// The bytes looked for, in a mapping of their own that the count passes
// over, wiped when they go.
class Needles {
 public:
  explicit Needles(const std::vector<const std::string*>& forms) {
    for (const std::string* f : forms) size_ += f->size();
    base_ = static_cast<char*>(::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    char* at = base_;
    for (const std::string* f : forms) {
      std::memcpy(at, f->data(), f->size());
      forms_.push_back({at, f->size()});
      at += f->size();
    }
  }
  ~Needles() {
    OPENSSL_cleanse(base_, size_);
    ::munmap(base_, size_);
  }
  Needles(const Needles&) = delete;
  Needles& operator=(const Needles&) = delete;
  const std::vector<std::string_view>& forms() const { return forms_; }
  bool Holds(std::uintptr_t a) const {
    return a >= reinterpret_cast<std::uintptr_t>(base_) && a < reinterpret_cast<std::uintptr_t>(base_) + size_;
  }

 private:
  char* base_ = nullptr;
  std::size_t size_ = 0;
  std::vector<std::string_view> forms_;
};

struct Copy {
  std::size_t form;  // index into the needles
  std::uintptr_t address;
  std::string mapping;  // "[heap]", "[stack]", a library's file, "" anonymous
};

// Every copy of every form in the writable mappings of this process. The
// memory is read in chunks into a buffer of a mapping of its own, which
// is passed over too and wiped after.
std::vector<Copy> CopiesInMemory(const Needles& needles) {
  struct Region {
    std::uintptr_t from, to;
    std::string name;
  };
  std::vector<Region> regions;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream in(line);
    std::string range, perms, offset, device, inode, name;
    in >> range >> perms >> offset >> device >> inode;
    std::getline(in, name);
    name.erase(0, name.find_first_not_of(' '));
    if (perms.size() < 2 || perms[1] != 'w' || name == "[vvar]" || name == "[vsyscall]") continue;
    const std::size_t dash = range.find('-');
    regions.push_back(
        {std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16), name});
  }
  constexpr std::size_t kChunk = 1 << 20;
  constexpr std::size_t kOverlap = 256;  // a copy across two chunks is found in the first
  char* buffer = static_cast<char*>(
      ::mmap(nullptr, kChunk + kOverlap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  const auto mine = reinterpret_cast<std::uintptr_t>(buffer);
  std::vector<Copy> out;
  std::FILE* mem = std::fopen("/proc/self/mem", "rb");
  EXPECT_NE(mem, nullptr);
  for (const Region& r : regions) {
    if (mem == nullptr || (r.from <= mine && mine < r.to)) continue;
    for (std::uintptr_t at = r.from; at < r.to; at += kChunk) {
      if (::fseeko(mem, static_cast<off_t>(at), SEEK_SET) != 0) break;
      const std::size_t got = std::fread(buffer, 1, std::min<std::size_t>(kChunk + kOverlap, r.to - at), mem);
      std::clearerr(mem);
      const std::string_view chunk(buffer, got);
      for (std::size_t f = 0; f < needles.forms().size(); ++f) {
        const std::string_view n = needles.forms()[f];
        for (std::size_t p = chunk.find(n); p != std::string_view::npos && p < kChunk; p = chunk.find(n, p + 1))
          if (!needles.Holds(at + p)) out.push_back({f, at + p, r.name});
      }
    }
  }
  if (mem != nullptr) std::fclose(mem);
  OPENSSL_cleanse(buffer, kChunk + kOverlap);
  ::munmap(buffer, kChunk + kOverlap);
  return out;
}

// The passwords of the test, put together from their characters only when
// needed, so that no string of the test keeps one: a short one that a
// string holds inside itself (up to 15 bytes), Latin and Cyrillic, and one
// of the 20 characters an account holds.
std::u16string ThePassword(int which) {
  static const char16_t shortLatin[] = {u'K', u'q', u'-', u'7', u'3', u'9', u'1', u'x'};
  static const char16_t shortCyrillic[] = {0x0401, 0x0436, u'-', u'7', u'3', u'9', u'1'};
  static const char16_t longCyrillic[] = {0x0401, 0x0436, 0x0438, 0x043A, u'-', 0x041A, 0x0435, 0x0441, 0x0442, u'-',
                                          0x041F, 0x0430, 0x0440, 0x043E, 0x043B, 0x044C, u'-', u'4', u'7', 0x0429};
  switch (which) {
    case 0: return std::u16string(shortLatin, std::size(shortLatin));
    case 1: return std::u16string(shortCyrillic, std::size(shortCyrillic));
    default: return std::u16string(longCyrillic, std::size(longCyrillic));
  }
}
std::string Utf8(const std::u16string& s) {
  QString q = QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
  QByteArray b = q.toUtf8();
  std::string out(b.constData(), static_cast<std::size_t>(b.size()));
  OPENSSL_cleanse(b.data(), static_cast<std::size_t>(b.size()));
  OPENSSL_cleanse(q.data(), static_cast<std::size_t>(q.size()) * sizeof(QChar));
  return out;
}
std::string Bytes(const std::u16string& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t));
}

class PasswordMemory : public ScreenFixture, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    core::SetPasswordCost(core::kDefaultPasswordCost);
    ScreenFixture::TearDown();
  }
};

TEST_P(PasswordMemory, OneLoginLeavesNoCopyOfThePasswordButWhatQtKeeps) {
  core::SetPasswordCost(core::kMinPasswordCost);
  UseProgramTexts();
  core::ReadDataFilePaths();
  std::filesystem::create_directories(dir_ + "data");
  // the password in each form, whole and by its last six characters
  std::u16string typed = ThePassword(GetParam());
  const std::u16string last = typed.substr(typed.size() - 6);
  std::vector<std::string> forms;
  forms.reserve(6);
  forms.push_back(Utf8(typed));
  forms.push_back(Bytes(typed));
  forms.push_back(text::ToCp1251(forms[0]));
  forms.push_back(Utf8(last));
  forms.push_back(Bytes(last));
  forms.push_back(text::ToCp1251(forms[3]));
  {
    std::optional<std::string> hash = core::HashPassword(forms[0]);
    ASSERT_TRUE(hash.has_value());
    Write(core::USR_, [&] {
      files::SetInt(core::USR_, core::USR_ID, 10);
      files::SetString(core::USR_, core::USR_FAMILY, "Петров");
      files::SetString(core::USR_, core::USR_PASSWORD, *hash);
    });
  }
  const Needles needles({&forms[0], &forms[1], &forms[2], &forms[3], &forms[4], &forms[5]});
  for (std::string& f : forms) OPENSSL_cleanse(f.data(), f.size());
  const char* names[] = {"UTF-8", "UTF-16", "Windows-1251", "UTF-8 tail", "UTF-16 tail", "Windows-1251 tail"};

  std::atomic<bool> returned{false};
  drv_.Start([&] {
    core::Login();
    returned = true;
  });
  const rt::WindowId w = Wait("P21$WINDOW");
  ASSERT_NE(w, 0u);
  QLineEdit* entry = nullptr;
  for (QLineEdit* e : renderer_->WidgetOf(w)->findChildren<QLineEdit*>())
    if (e->echoMode() == QLineEdit::Password) entry = e;
  ASSERT_NE(entry, nullptr);
  const std::vector<Copy> before = CopiesInMemory(needles);

  // typed key by key, the view catching up after each as its timer does:
  // no string of the test holds the password on the way
  entry->setFocus();
  for (const char16_t c : typed) {
    QTest::sendKeyEvent(QTest::Click, entry, Qt::Key_unknown, QString(QChar(c)), Qt::NoModifier);
    Show();
  }
  OPENSSL_cleanse(typed.data(), typed.size() * sizeof(char16_t));
  std::size_t whileTyped = 0;
  for (const Copy& c : CopiesInMemory(needles))
    if (c.form == 1 && std::none_of(before.begin(), before.end(), [&](const Copy& b) { return b.address == c.address; }))
      ++whileTyped;
  EXPECT_GE(whileTyped, 1u) << "the entry holds what was typed (else this test finds nothing)";
  QTest::keyClick(entry, Qt::Key_Return);
  for (int i = 0; i < 200 && !returned; ++i) Show();
  ASSERT_TRUE(returned.load()) << "the right password logs in";
  EXPECT_EQ(core::CurrentUser, "Петров");
  Show();

  // every copy there is now that was not there before the login
  std::vector<std::size_t> left(std::size(names), 0);
  std::size_t added = 0;
  std::string where;
  for (const Copy& c : CopiesInMemory(needles)) {
    if (std::any_of(before.begin(), before.end(), [&](const Copy& b) { return b.address == c.address; })) continue;
    ++left[c.form];
    ++added;
    char at[32];
    std::snprintf(at, sizeof at, "%#lx", static_cast<unsigned long>(c.address));
    where += std::string("\n  ") + names[c.form] + " at " + at + " " + c.mapping;
  }
  std::printf("copies the login added: %zu (Qt's entry held %zu while typed)\n", added, whileTyped);
  for (std::size_t f = 0; f < std::size(names); ++f) std::printf("  %-18s %zu\n", names[f], left[f]);
  EXPECT_LE(added, kQtRemnants) << "copies of the password the login left:" << where;
}

std::string PasswordName(const ::testing::TestParamInfo<int>& param) {
  static const char* const kinds[] = {"ShortLatin", "ShortCyrillic", "TwentyCyrillic"};
  return kinds[param.param];
}
INSTANTIATE_TEST_SUITE_P(Passwords, PasswordMemory, ::testing::Values(0, 1, 2), PasswordName);

}  // namespace
}  // namespace kest::testing
