// The tests' main on Windows: standard output and error in binary mode, so
// that what ctest reads (the test list of gtest_discover_tests) and what
// the tests print has plain line ends, as on Linux.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
