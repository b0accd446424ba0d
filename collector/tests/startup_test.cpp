/*
 * Checks that an unattended message is written to the log and answered with its default button, by
 * logging two messages to a temporary file and reading it back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "collector/startup.h"

namespace kest::collector {
namespace {

TEST(Unattended, MessageIsLoggedAndAnsweredWithItsDefault) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kest-unattended-" + std::to_string(std::random_device{}()));
  std::FILE* log = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(log, nullptr);
  runtime::MessageArgs m;
  m.text = "Невозможно открыть файл w.tps.";
  m.caption = "Ошибка доступа к файлу";
  m.buttons = "1";
  EXPECT_EQ(AnswerUnattended(m, log), runtime::button::Ok);
  m.buttons = "6";
  m.defaultButton = runtime::button::Yes;
  EXPECT_EQ(AnswerUnattended(m, log), runtime::button::Yes);
  // Closing flushes the buffered lines, so the read below sees them.
  std::fclose(log);
  std::stringstream read;
  read << std::ifstream(path, std::ios::binary).rdbuf();
  const std::string text = read.str();
  std::filesystem::remove(path);
  // Position 0 means the log opens with the first message's line, caption before text.
  EXPECT_EQ(text.find("dranvel: Ошибка доступа к файлу: Невозможно открыть файл w.tps.\n"), 0u);
}

}  // namespace
}  // namespace kest::collector
