# Cross-builds the Windows collector (dranvel.exe) on Debian with mingw-w64
# for x86_64 Windows 10/11 and Server 2016 and later:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# (scripts/build-windows does this, with SQLite's source). The POSIX thread
# model of Debian's compiler gives std::thread, std::mutex and
# std::condition_variable (winpthreads, linked in statically); the win32
# model has none of them in GCC 12. Programs and tests run under wine64
# through cmake/wine-run, so ctest runs the Windows tests here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kest_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kest_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kest_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kest_mingw}-windres)
set(CMAKE_AR ${kest_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${kest_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${kest_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One program needing no DLL beyond Windows' own: the compiler's runtime,
# the C++ library and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Each Windows program that a build or a test runs is run by wine64 in a
# fresh prefix of its own (cmake/wine-run), whose template is kept in the
# build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
