# Helpers shared by every folder of the project.

# Code for one system lies beside its counterpart as <name>_posix.cpp and
# <name>_win.cpp behind one header (tests of one system: <name>_posix_test.cpp,
# <name>_win_test.cpp); the build takes the files of the system it builds
# for and leaves the others out of every list of sources.
function(kest_system_sources out)
  set(kept)
  foreach(source ${ARGN})
    get_filename_component(stem ${source} NAME_WE)
    if(WIN32 AND stem MATCHES "_posix(_test)?$")
      continue()
    elseif(NOT WIN32 AND stem MATCHES "_win(_test)?$")
      continue()
    endif()
    list(APPEND kept ${source})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# kest_library(<name> [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# One library per folder; headers are included as "folder/file.h" from the
# top of the source tree. A folder with no sources yet is an INTERFACE target.
function(kest_library name)
  cmake_parse_arguments(KL "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  kest_system_sources(KL_SOURCES ${KL_SOURCES})
  if(KL_SOURCES)
    add_library(${name} STATIC ${KL_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${KL_DEPS} PRIVATE ${KL_PRIVATE_DEPS})
    kest_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${KL_DEPS})
  endif()
endfunction()

function(kest_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(KEST_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12 at -O3 (Release) reports -Wrestrict inside std::string's inlined
  # copies (char_traits.h) where nothing overlaps, from ordinary string
  # concatenations all over the code: a known false positive of that
  # compiler. Silenced for that compiler and that warning only.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# kest_test(<name> SOURCES ... DEPS ...)
# A GoogleTest executable whose cases are registered with CTest one by one.
function(kest_test name)
  if(NOT KEST_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(KT "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  kest_system_sources(KT_SOURCES ${KT_SOURCES})
  add_executable(${name} ${KT_SOURCES})
  if(NOT KEST_GTEST_MAIN)
    set(KEST_GTEST_MAIN GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${KT_DEPS} GTest::gtest ${KEST_GTEST_MAIN} GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KEST_TEST_OUTPUT_DIR="${KEST_TEST_OUTPUT_DIR}"
    KEST_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  kest_warnings(${name})
  if(NOT KT_TIMEOUT)
    set(KT_TIMEOUT 120)
  endif()
  # Qt's runtime directory in the build tree: without one Qt makes its own
  # in /tmp, and a test run leaves nothing there.
  set(runtime_dir ${CMAKE_BINARY_DIR}/test-runtime)
  file(MAKE_DIRECTORY ${runtime_dir})
  file(CHMOD ${runtime_dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(props TIMEOUT ${KT_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    ENVIRONMENT_MODIFICATION "XDG_RUNTIME_DIR=set:${runtime_dir}")
  if(KT_LABELS)
    list(APPEND props LABELS "${KT_LABELS}")
  endif()
  if("benchmark" IN_LIST KT_LABELS)
    target_link_libraries(${name} PRIVATE kest_bench_folder)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# kest_folder_library(<name> DEPS ... [PRIVATE_DEPS ...] [LINUX_ONLY files...])
# A library made of every .cpp of the current folder, with one test
# executable <name>_tests made of every .cpp under tests/ (if any). Used by
# folders that several people add files to at once. LINUX_ONLY names files
# (of the folder or of tests/) that the Windows build leaves out: what reads
# a Linux machine, and its tests.
function(kest_folder_library name)
  cmake_parse_arguments(KF "" "TIMEOUT" "DEPS;PRIVATE_DEPS;TEST_DEPS;LINUX_ONLY" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(WIN32)
    foreach(file ${KF_LINUX_ONLY})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
  endif()
  kest_library(${name} SOURCES ${sources} DEPS ${KF_DEPS} PRIVATE_DEPS ${KF_PRIVATE_DEPS})
  if(tests)
    if(NOT KF_TIMEOUT)
      set(KF_TIMEOUT 120)
    endif()
    kest_test(${name}_tests SOURCES ${tests} DEPS ${name} ${KF_TEST_DEPS} TIMEOUT ${KF_TIMEOUT})
  endif()
endfunction()
