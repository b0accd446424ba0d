// A kill of the saving station at any write of an item and its asset
// record (the item form's change and insert, the delete, a move and a copy
// through the hardware clipboard) leaves the item and its record together:
// both as before or both as after, no record without its item, and no
// inventory number held twice.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "core/tests/kill_sweep.h"
#include "core/tests/stop_at_write.h"
#include "inventory/tests/assets_fixture.h"
#include "platform/runtime/dialogs.h"

namespace kest::inventory::testing {
namespace {

using core::testing::StopAtWrite;

// The child's ends: through, stopped, or not through although not stopped.
constexpr int kCompleted = 0, kKilled = core::testing::kStoppedAtWrite, kNotCompleted = 7;

struct StoredAsset {
  std::string number, document;
};

class AssetKillTest : public AssetTest {
 public:
  // for the scenarios' steps
  rt::HeadlessDriver& Drv() { return drv(); }
  // Every record by its item, and every item's name by its number.
  std::map<long, StoredAsset> Assets() {
    std::map<long, StoredAsset> out;
    rt::BatonLock lock;
    files::Open(AST, files::kShared);
    files::Clear(AST);
    files::Set(AST, AST_BY_HID);
    for (files::Next(AST); files::ErrorCode() == 0; files::Next(AST))
      out[static_cast<long>(files::GetInt(AST, AST_HID))] = {
          std::string(text::TrimRight(files::GetString(AST, AST_INVNO))),
          std::string(text::TrimRight(files::GetString(AST, AST_DOCUMENT)))};
    files::Close(AST);
    return out;
  }
  std::map<long, std::string> Items() {
    std::map<long, std::string> out;
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Clear(HRD);
    files::Set(HRD, HRD_BY_HID);
    for (files::Next(HRD); files::ErrorCode() == 0; files::Next(HRD))
      out[static_cast<long>(files::GetInt(HRD, HRD_HID))] = std::string(text::TrimRight(files::GetString(HRD, HRD_NAME)));
    files::Close(HRD);
    return out;
  }
  // What holds whatever the moment of the kill: every record has its item,
  // and a number is held once.
  void CheckTogether(const std::map<long, std::string>& items, const std::map<long, StoredAsset>& assets) {
    std::map<std::string, long> holders;
    for (const auto& [hid, a] : assets) {
      EXPECT_TRUE(items.count(hid)) << "the record of item " << hid << " without its item";
      if (!a.number.empty()) {
        EXPECT_EQ(++holders[a.number], 1) << a.number << " held twice";
      }
    }
  }

  // The operation in a child process stopped at write n; its exit code.
  int RunStopped(int n, const std::function<void()>& before, const std::function<bool()>& stopped) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
      // whatever the child's file layer makes for itself goes to this test's folder
      ::setenv("TMPDIR", dir_.c_str(), 1);
      before();
      static StopAtWrite stop(n);
      stop = StopAtWrite(n);
      files::SetFaults(&stop);
      const bool done = stopped();
      ::_exit(done ? kCompleted : kNotCompleted);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  rt::WindowId Tree() {
    const rt::WindowId w = OpenTree();
    if (w == 0) ::_exit(kNotCompleted);
    return w;
  }
  rt::WindowId ItemForm(rt::WindowId tree, long row, const char* button) {
    const rt::WindowId form = OpenItemForm(tree, row, button);
    if (form == 0) ::_exit(kNotCompleted);
    return form;
  }
  void Type(rt::WindowId w, const char* use, const char* value) {
    if (!drv().Type(w, use, value)) ::_exit(kNotCompleted);
  }
  bool Popup(rt::WindowId w, long row, int choice) {
    HardwarePopup(w, row, choice);
    return !HasFailure() && drv().Settle();
  }
  bool Saved(rt::WindowId form) {
    return drv().Press(form, "?OK") && drv().Settle() && !drv().IsOpen(form) && drv().messages().empty();
  }

  struct Scenario {
    const char* what;
    std::function<void(AssetKillTest&, rt::WindowId&)> before;  // up to the write
    std::function<bool(AssetKillTest&, rt::WindowId)> write;    // true: went through, nothing told
    // the files after the child ended; completed: it ran to its end
    std::function<void(const std::map<long, std::string>&, const std::map<long, StoredAsset>&, bool completed)>
        check;
  };
  void Sweep(const Scenario& s) {
    SCOPED_TRACE(s.what);
    int completed = 0, kills = 0;
    // One stop at write n, the files checked after it; false on a failure.
    const auto stopAt = [&](int n) {
      SCOPED_TRACE("stopped at write " + std::to_string(n));
      Seed();
      if (HasFatalFailure()) return false;
      rt::WindowId window = 0;
      const int code = RunStopped(
          n, [&] { s.before(*this, window); }, [&] { return s.write(*this, window); });
      EXPECT_TRUE(code == kCompleted || code == kKilled) << "exit " << code;
      if (code == kCompleted) {
        if (completed == 0 || n < completed) completed = n;
      } else {
        ++kills;
      }
      const auto items = Items();
      const auto assets = Assets();
      CheckTogether(items, assets);
      s.check(items, assets, code == kCompleted);
      return !HasFailure();
    };
    // The first writes one by one, then every 29th until the save goes
    // through, then the last six writes before that one by one (the
    // commit); every write under the stress label.
    int lastStopped = 0;
    for (int n = 1; n < 600 && completed == 0; ++n) {
      if (!core::testing::KillAtThisStep(n, 3, 29)) continue;
      if (!stopAt(n)) return;
      if (completed == 0) lastStopped = n;
    }
    const int end = completed;
    for (int n = std::max(lastStopped + 1, end - 6); n > 0 && n < end; ++n)
      if (!stopAt(n)) return;
    EXPECT_GT(completed, 0) << "the sweep never reached the end";
    EXPECT_GT(kills, 0);
    std::printf("%s: through once the process ran to write %d\n", s.what, completed);
  }
};

TEST_F(AssetKillTest, AnItemAndItsRecordStandTogetherWhereverTheSavingStationStops) {
  const Scenario scenarios[] = {
      {"the form's change",
       [](AssetKillTest& t, rt::WindowId& form) {
         form = t.ItemForm(t.Tree(), kMonitor, "?BUTTON6");
         t.Type(form, "?HRD:NAME", "Renamed");
         t.Type(form, "?AST:INVNO", "INV-9");
         t.Type(form, "?AST:DOCUMENT", "new");
       },
       [](AssetKillTest& t, rt::WindowId form) { return t.Saved(form); },
       [](const auto& items, const auto& assets, bool completed) {
         ASSERT_TRUE(items.count(2) && assets.count(2));
         const bool renamed = items.at(2) == "Renamed";
         EXPECT_EQ(assets.at(2).number, renamed ? "INV-9" : "INV-2");
         EXPECT_EQ(assets.at(2).document, renamed ? "new" : "СФ-17");
         if (completed) {
           EXPECT_TRUE(renamed);
         }
       }},
      {"the form's insert",
       [](AssetKillTest& t, rt::WindowId& form) {
         form = t.ItemForm(t.Tree(), 1, "?BUTTON5");
         t.Type(form, "?HRD:NAME", "New");
         t.Type(form, "?AST:INVNO", "INV-5");
       },
       [](AssetKillTest& t, rt::WindowId form) { return t.Saved(form); },
       [](const auto& items, const auto& assets, bool completed) {
         const bool added = items.count(3) != 0;
         EXPECT_EQ(assets.count(3) != 0, added);
         if (added) {
           EXPECT_EQ(assets.at(3).number, "INV-5");
         }
         EXPECT_EQ(items.size(), added ? 3u : 2u);
         if (completed) {
           EXPECT_TRUE(added);
         }
       }},
      {"the delete with its item",
       [](AssetKillTest& t, rt::WindowId& tree) {
         tree = t.Tree();
         if (!t.Drv().ChooseRow(tree, "?LIST2", kMonitor) || !t.Drv().Press(tree, "?BUTTON7") || !t.Drv().Settle())
           ::_exit(kNotCompleted);
       },
       [](AssetKillTest& t, rt::WindowId) {
         return t.Drv().AnswerMessage(rt::button::Yes) && t.Drv().Settle() && t.Drv().messages().size() == 1;
       },
       [](const auto& items, const auto& assets, bool completed) {
         EXPECT_EQ(assets.count(2), items.count(2));
         if (completed) {
           EXPECT_FALSE(items.count(2));
         }
         EXPECT_EQ(assets.at(1).number, "INV-1");
       }},
      {"a move by the clipboard",
       [](AssetKillTest& t, rt::WindowId& tree) {
         tree = t.Tree();
         if (!t.Popup(tree, kMonitor, 4)) ::_exit(kNotCompleted);
       },
       [](AssetKillTest& t, rt::WindowId tree) { return t.Popup(tree, 1, 5) && t.Drv().messages().empty(); },
       [](const auto& items, const auto& assets, bool) {
         EXPECT_EQ(items.size(), 2u);
         ASSERT_TRUE(assets.count(2));
         EXPECT_EQ(assets.at(2).number, "INV-2") << "the record stays with its item";
       }},
      {"a copy by the clipboard",
       [](AssetKillTest& t, rt::WindowId& tree) {
         tree = t.Tree();
         if (!t.Popup(tree, kPc, 4) || !t.Popup(tree, kPc, 6)) ::_exit(kNotCompleted);
       },
       [](AssetKillTest& t, rt::WindowId tree) { return t.Popup(tree, 1, 5) && t.Drv().messages().empty(); },
       [](const auto& items, const auto& assets, bool completed) {
         long copies = 0;
         for (const auto& [hid, name] : items) {
           if (hid <= 2) continue;
           ++copies;
           ASSERT_TRUE(assets.count(hid)) << "the copy " << hid << " without its record";
           EXPECT_EQ(assets.at(hid).number, "") << "a copy takes no number";
           EXPECT_EQ(assets.at(hid).document, "СФ-17");
         }
         EXPECT_EQ(assets.size(), static_cast<std::size_t>(2 + copies));
         EXPECT_EQ(assets.at(1).number, "INV-1");
         EXPECT_EQ(assets.at(2).number, "INV-2");
         if (completed) {
           EXPECT_EQ(copies, 2);
         }
       }},
  };
  for (const Scenario& s : scenarios) {
    Sweep(s);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace kest::inventory::testing
