// The start's catch-up of the enciphered data files says what stopped it
// at a file: damaged, under a password the station does not know.
#include "core/owner_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/data_dictionary.h"
#include "core/tests/owner_key_fixture.h"
#include "platform/files/cipher.h"
#include "platform/runtime/dialogs.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;

using testing::OwnerKeyTest;
using testing::ReadAll;

void WriteAll(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the enciphered bytes exact, and the stream closes on return, so the next
  // reader sees the whole file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST_F(OwnerKeyTest, TheStartNamesAFileItCannotBringUpToDateAndWhatIsWrongWithIt) {
  Prepare();
  MakeSomeFiles();
  const std::string hard(text::TrimRight(files::Name(HRD)));
  const std::string good = ReadAll(hard);
  ASSERT_GE(good.size(), 2u * 4096u);
  // The count of 16 takes in the closing zero byte; without it the string would hold 15 characters
  // and the check would pass on a clear file too.
  ASSERT_NE(good.substr(0, 16), std::string("SQLite format 3\0", 16)) << "the file is enciphered";
  struct Case {
    const char* what;
    std::function<void()> make;
    long says;
  };
  const Case cases[] = {
      {"a flipped bit in its first page",
       [&] {
         std::string bad = good;
         bad[100] = static_cast<char>(bad[100] ^ 1);
         WriteAll(hard, bad);
       },
       8909},
      {"under a password the station does not know",
       [&] {
         // The case before left the file damaged, so the sound bytes go back before the rewrite.
         WriteAll(hard, good);
         ASSERT_EQ(files::detail::RewriteUnderCurrent(hard, "Другой пароль", {std::string(text::TrimRight(DataOwner))}).code, 0);
       },
       8911},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    // Taken after the spoiling, so the last check compares with the spoiled bytes, not with good.
    const std::string before = ReadAll(hard);
    const std::size_t shown = drv().messages().size();
    // Queued before the start, so that the message finds its answer and the wait can end.
    drv().QueueMessageAnswer(rt::button::Ok);
    drv().Start([] { EncipherDataFiles(); });
    ASSERT_TRUE(drv().WaitAllEnded());
    ASSERT_EQ(drv().messages().size(), shown + 1);
    const std::string text = drv().messages().back().text;
    // rfind from position 0 finds the text only at the very start.
    EXPECT_EQ(text.rfind(Lang(c.says), 0), 0u) << text;
    EXPECT_NE(text.find(hard), std::string::npos) << text;
    EXPECT_EQ(text.find(Lang(8901)), std::string::npos) << text;
    EXPECT_EQ(ReadAll(hard), before) << "the file is left as it is";
  }
  // FilesOpen opens this file under DataOwner, so its sound bytes must be back first.
  WriteAll(hard, good);
  EXPECT_TRUE(FilesOpen());
}

}  // namespace
}  // namespace kest::core
