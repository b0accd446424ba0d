#include "platform/text/system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace kest::text {
namespace {

// A file named in Cyrillic is made, found by listing its folder and read
// back under the name the listing gives: the name crosses to the system
// and back as UTF-8 on either system.
TEST(SystemText, PathsCarryUtf8Names) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("kest-system-text-" + std::to_string(std::random_device{}()));
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  const std::string name = "Рабочая станция №1.tps";
  std::ofstream(dir / PathOf(name), std::ios::binary) << "x";
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) found.push_back(Utf8Of(e.path().filename()));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], name);
  EXPECT_EQ(Utf8Of(PathOf(name)), name);
  std::ifstream in(dir / PathOf(found[0]), std::ios::binary);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "x");
  in.close();
  std::filesystem::remove_all(dir);
}

TEST(SystemText, EnvironmentAndWipe) {
  EXPECT_FALSE(GetEnv("KEST_NO_SUCH_VARIABLE_AT_ALL").has_value());
  EXPECT_TRUE(GetEnv("PATH").has_value());
  std::string secret = "пароль";
  Wipe(secret);
  EXPECT_TRUE(secret.empty());
  char bytes[4] = {'a', 'b', 'c', 'd'};
  Wipe(bytes, sizeof bytes);
  for (char c : bytes) EXPECT_EQ(c, '\0');
}

}  // namespace
}  // namespace kest::text
