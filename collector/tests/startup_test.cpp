#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "collector/startup.h"

namespace kest::collector {
namespace {

TEST(Unattended, MessageIsLoggedAndAnsweredWithItsDefault) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* log = open_memstream(&buffer, &size);
  runtime::MessageArgs m;
  m.text = "Невозможно открыть файл w.tps.";
  m.caption = "Ошибка доступа к файлу";
  m.buttons = "1";
  EXPECT_EQ(AnswerUnattended(m, log), runtime::button::Ok);
  m.buttons = "6";
  m.defaultButton = runtime::button::Yes;
  EXPECT_EQ(AnswerUnattended(m, log), runtime::button::Yes);
  std::fclose(log);
  const std::string text(buffer, size);
  free(buffer);
  EXPECT_EQ(text.find("dranvel: Ошибка доступа к файлу: Невозможно открыть файл w.tps.\n"), 0u);
}

}  // namespace
}  // namespace kest::collector
