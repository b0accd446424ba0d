# The Windows build (cmake/mingw-w64-x86_64.cmake): what the collector stands
# on, made from Debian's own sources rather than found on the system.
#   SQLite::SQLite3  SQLite of the version Debian ships, from Debian's
#                    source package (scripts/windows-sqlite makes its
#                    amalgamation), with the compile options of Debian's build
#   GTest::gtest, GTest::gmock
#                    GoogleTest from Debian's googletest source
#                    (/usr/src/googletest), with a main of our own
#                    (KEST_GTEST_MAIN)
# docs/collector.md ("Windows") says why.

# Windows 10 and later, wide (W) calls by default, C99 printf formats.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000000
  UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX __USE_MINGW_ANSI_STDIO=1)

# ---------------------------------------------------------------- SQLite
set(KEST_SQLITE_AMALGAMATION "${CMAKE_BINARY_DIR}/sqlite" CACHE PATH
  "The folder scripts/windows-sqlite made SQLite's amalgamation in")
set(kest_sqlite ${KEST_SQLITE_AMALGAMATION})
if(NOT EXISTS ${kest_sqlite}/sqlite3.c OR NOT EXISTS ${kest_sqlite}/options.txt)
  message(FATAL_ERROR "No SQLite amalgamation in ${kest_sqlite}: scripts/build-windows makes it "
    "(scripts/windows-sqlite ${kest_sqlite} alone)")
endif()
file(READ ${kest_sqlite}/debian-version kest_sqlite_version)
string(STRIP "${kest_sqlite_version}" kest_sqlite_version)
execute_process(COMMAND dpkg-query -W -f=\${Version} libsqlite3-dev
  OUTPUT_VARIABLE kest_debian_sqlite RESULT_VARIABLE kest_dpkg ERROR_QUIET)
if(kest_dpkg EQUAL 0 AND NOT kest_debian_sqlite STREQUAL kest_sqlite_version)
  message(FATAL_ERROR "The SQLite amalgamation in ${kest_sqlite} is of ${kest_sqlite_version}, "
    "Debian's libsqlite3-dev is ${kest_debian_sqlite}: run scripts/windows-sqlite ${kest_sqlite} again")
endif()
message(STATUS "SQLite for Windows: Debian's source ${kest_sqlite_version}")
file(STRINGS ${kest_sqlite}/options.txt kest_sqlite_options REGEX "^-D")
list(TRANSFORM kest_sqlite_options REPLACE "^-D" "")
add_library(kest_sqlite3 STATIC ${kest_sqlite}/sqlite3.c)
target_include_directories(kest_sqlite3 SYSTEM PUBLIC ${kest_sqlite})
# Debian's options, and its -O2 -fno-strict-aliasing at every build type.
target_compile_definitions(kest_sqlite3 PRIVATE ${kest_sqlite_options})
target_compile_options(kest_sqlite3 PRIVATE -O2 -fno-strict-aliasing -w)
add_library(SQLite::SQLite3 ALIAS kest_sqlite3)
set(KEST_SQLITE_OPTIONS ${kest_sqlite_options})

# ---------------------------------------------------------------- GoogleTest
if(KEST_BUILD_TESTS)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)  # Windows' own threads
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # (it names its targets GTest::gtest, GTest::gmock, GTest::gtest_main)
  # Our main: standard output in binary mode, so the test list that ctest
  # reads (gtest_discover_tests) has no carriage returns.
  add_library(kest_gtest_main STATIC ${PROJECT_SOURCE_DIR}/cmake/windows/gtest_main.cpp)
  target_link_libraries(kest_gtest_main PUBLIC gtest)
  set(KEST_GTEST_MAIN kest_gtest_main)
endif()
