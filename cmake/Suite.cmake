# suite_gtests(TARGET [ENV VAR=VALUE ...]): CTest runs every test of the GoogleTest program
# with the suite's test environment (and the extra variables), each within SUITE_GTEST_TIME_LIMIT
# seconds: most unit tests take a second, the fuzz tests a few minutes under the sanitizers on a
# busy 2-core machine, so only a hang reaches it. The environment is set by a
# file CTest reads after the discovered tests, because gtest_discover_tests would split it.
# Parameterised tests keep the names their generators give (not the printed values, which for
# pointers change from build to build and lose CTest's record of test times).
set(SUITE_GTEST_TIME_LIMIT 900)
function(suite_gtests target)
  cmake_parse_arguments(ARG "" "" "ENV" ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_LIST ${target}_TESTS)
  set(env ${SUITE_TEST_ENV} ${ARG_ENV})
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_env.cmake)
  file(WRITE ${file} "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${env}\" TIMEOUT ${SUITE_GTEST_TIME_LIMIT})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# suite_library(NAME DEPS ...): a static library of every .cpp in the calling folder,
# and, when the folder has tests/*.cpp, a GoogleTest executable NAME_tests run by CTest.
function(suite_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    suite_static_library(${name} SOURCES ${srcs} DEPS ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    suite_test_program(${name}_tests SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS})
  endif()
endfunction()

# The tests' source, build and program folders, compiled into this one library only.
if(NOT TARGET suite_build_paths)
  add_library(suite_build_paths STATIC ${PROJECT_SOURCE_DIR}/platform/testsupport/BuildPaths.cpp)
  target_include_directories(suite_build_paths PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(suite_build_paths PRIVATE
    SUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" SUITE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    SUITE_BUILD_DIR="${CMAKE_BINARY_DIR}")
endif()

# suite_test_program(NAME SOURCES ... DEPS ...): a GoogleTest executable in build/tests, run by
# CTest with the suite's test environment.
function(suite_test_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} suite_build_paths GTest::gtest GTest::gtest_main)
  suite_gtests(${target})
endfunction()

# suite_static_library(NAME SOURCES ... DEPS ...): a static library with the suite's include root.
function(suite_static_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# How a program is linked. Most of a short run's start-up was the dynamic loader binding the
# shared C++ runtime's symbols, so the runtime is linked into the program: the program exports
# only the platform layer (platform/qt/ProgramExports.list), so the Qt module and Qt bind to the
# shared runtime they were built against and the two copies never meet by symbol. What crosses
# the module boundary is the platform layer's classes and standard containers of one compiler,
# whose memory both copies take from and give back to malloc; no exception is caught across it.
# Relative relocations are packed: a smaller table for the loader to read. The sanitizer build
# keeps the shared runtime, whose allocation and throw calls the sanitizers' runtime intercepts.
# The program is linked at a fixed address: its pointers in data (virtual tables, the runtime's
# tables) are final in the file, so its pages are shared with the page cache rather than copied
# and written by the loader at every start.
include(CheckLinkerFlag)
set(SUITE_PROGRAM_LINK_OPTIONS "")
if(NOT SUITE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SUITE_PROGRAM_LINK_OPTIONS -static-libstdc++ -static-libgcc -no-pie)
endif()
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" SUITE_LINKER_PACKS_RELOCS)
if(SUITE_LINKER_PACKS_RELOCS)
  list(APPEND SUITE_PROGRAM_LINK_OPTIONS "LINKER:-z,pack-relative-relocs")
endif()

# suite_program(NAME DEPS ...): an executable from every .cpp in programs/NAME, with its icon.
function(suite_program name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  # The program's icon, programs/NAME/NAME.svg, compiled in as text.
  set(svg ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${name}.svg)
  if(EXISTS ${svg})
    file(READ ${svg} SUITE_ICON_SVG)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${svg})
    set(icon ${CMAKE_CURRENT_BINARY_DIR}/${name}_icon.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/ProgramIcon.cpp.in ${icon} @ONLY)
    list(APPEND srcs ${icon})
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE ${SUITE_PROGRAM_LINK_OPTIONS})
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()
