# native_vesk_add_suite(<target> VESK_TARGET <vesk target> [TIMEOUT <seconds>])
# native_vesk_add_suite(<target> VESK_BIN <absolute path of a vesk> [TIMEOUT <seconds>])
#
# Builds the suite as executable <target>, aimed at the given vesk,
# and registers it with CTest: <target>.<test name> runs one test
# (`<target> --exact <test name>`), labelled native_vesk; <target> runs the
# whole suite, labelled vesk_suite only, so that one label never selects a
# test twice. The per-test entries come from the suite's own listing, read
# when CTest runs (never while building), so a cross build whose programs
# need an emulator builds without running anything.
#
# With VESK_TARGET the suite runs that target's output file for the
# configuration being built (each configuration of a multi-config generator
# its own), and is built after it. VESK_BIN must be absolute; it may not
# exist yet (the suite reports a missing vesk itself).
#
# The suite program and everything generated for it live in a folder of
# their own below our binary folder (suites/<target>/), so no name the
# caller picks for the suite or for the folder it adds us in can collide
# with them.
#
# TIMEOUT: CTest ends any one entry, the whole-suite entry included, that
# runs longer (default NV_SUITE_DEFAULT_TIMEOUT); 0 sets none. The suite
# itself never ends a test that takes long: it names it after 60 seconds.
# Our source folder, seen from wherever the function is called (a cache
# entry, because a subproject's variables do not reach its parent).
cmake_path(SET nv_source_dir NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/..")
string(REGEX REPLACE "/$" "" nv_source_dir "${nv_source_dir}")
set(NV_SOURCE_DIR "${nv_source_dir}" CACHE INTERNAL "The native_vesk source folder")
set(NV_BINARY_DIR "${PROJECT_BINARY_DIR}" CACHE INTERNAL "The native_vesk binary folder")

# The labels: each test once under the first, the whole suite under the
# second. CTest matches -L as a regular expression anywhere in a label, so
# the second must not contain the first (`ctest -L native_vesk` would pick
# the whole suite as well and run every test twice).
set(NV_TEST_LABEL native_vesk CACHE INTERNAL "CTest label of the per-test entries")
set(NV_SUITE_LABEL vesk_suite CACHE INTERNAL "CTest label of the whole-suite entry")

# The longest test takes about 2 s here and about 4.5 s under wine; the
# suite names a test still running after 60 s. 120 s leaves a loaded or
# cold machine more than twenty times the longest test, lets that notice
# reach the entry's output before CTest ends it, and keeps a vesk that hangs
# in every test to 120 s per test / (ctest -j) of CI time, far below a CI job's
# limit.
set(NV_SUITE_DEFAULT_TIMEOUT 120 CACHE INTERNAL "Default CTest TIMEOUT of the suite's entries, in seconds")

# nv_check_vesk_bin(<path> <where>): the mistakes a VESK_BIN path can hold,
# caught at configure time. <where> names the setting in the messages.
function(nv_check_vesk_bin path where)
  if(NOT IS_ABSOLUTE "${path}" AND NOT path MATCHES "^[A-Za-z]:[\\/]")
    # The example is a path the suite could run: for Windows a drive path
    # (under wine Z:\...) to the .exe.
    set(example "${CMAKE_CURRENT_BINARY_DIR}/${path}")
    if(WIN32 AND NOT example MATCHES "\\.[Ee][Xx][Ee]$")
      string(APPEND example ".exe")
    endif()
    nv_host_path(example "${example}")
    message(FATAL_ERROR "${where} must be an absolute path, got '${path}' "
                        "(for example ${example})")
  endif()
  # The settings file the tests seed inserts the path without escaping.
  if(path MATCHES "[\"\t\r\n]")
    message(FATAL_ERROR "${where} must not contain a double quote or a control character: '${path}'")
  endif()
  # Windows starts exactly the file named: no extension is added.
  if(WIN32 AND NOT path MATCHES "\\.[Ee][Xx][Ee]$")
    message(FATAL_ERROR "${where} must name the .exe file on Windows, got '${path}'")
  endif()
  # Under wine the path is written the Windows way (Z:\...); look at the
  # file the build machine sees.
  set(host_path "${path}")
  if(host_path MATCHES "^[Zz]:[\\/]" AND CMAKE_HOST_UNIX)
    string(SUBSTRING "${host_path}" 2 -1 host_path)
    string(REPLACE "\\" "/" host_path "${host_path}")
  endif()
  if(NOT EXISTS "${host_path}")
    message(WARNING "${where}: '${path}' does not exist (yet); the suite will report every test "
                    "that runs it as failed until it does")
  endif()
endfunction()

# nv_suite_dir(<out-var> <target>): the folder of the suite <target>.
function(nv_suite_dir out_var target)
  set(${out_var} "${NV_BINARY_DIR}/suites/${target}" PARENT_SCOPE)
endfunction()

# nv_add_suite_executable(<target> <vesk path or generator expression>):
# the suite program with the path of its vesk compiled in, one header per
# configuration (a multi-config generator builds each configuration's
# program against its own). A raw string keeps Windows backslashes.
function(nv_add_suite_executable target vesk_bin)
  if(TARGET ${target})
    message(FATAL_ERROR "native_vesk_add_suite(${target}): a target named '${target}' exists already; "
                        "give the suite another name (for example native_vesk)")
  endif()
  # Two suites whose names differ only in case would share a folder on a
  # file system that ignores case (Windows, macOS).
  string(TOLOWER "${target}" folded)
  get_property(suites GLOBAL PROPERTY NV_SUITES)
  foreach(other IN LISTS suites)
    string(TOLOWER "${other}" other_folded)
    if(other_folded STREQUAL folded)
      message(FATAL_ERROR "native_vesk_add_suite(${target}): the suite '${other}' differs from this name only "
                          "in case; rename one of them")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY NV_SUITES "${target}")

  nv_suite_dir(suite_dir ${target})
  set(config_dir "${suite_dir}/include-$<CONFIG>")
  file(GENERATE OUTPUT "${config_dir}/vesk_bin.hpp"
       CONTENT "// Generated by CMake: the vesk executable this suite runs.\n#pragma once\ninline constexpr char VESK_BIN[] = R\"vesk_bin(${vesk_bin})vesk_bin\";\n")
  add_executable(${target} "${NV_SOURCE_DIR}/tests/native_vesk.cpp")
  target_include_directories(${target} PRIVATE "${config_dir}")
  target_link_libraries(${target} PRIVATE nv_runner nv_harness nv_platform)
  # A multi-config generator adds a folder per configuration below it.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${suite_dir}")
  nv_apply_build_settings(${target})
endfunction()

# nv_add_suite_tests(<target> <timeout>): the whole-suite entry <target>
# and, through a file CTest reads before it runs anything, one entry per
# listed test, each with TIMEOUT <timeout> (none when 0).
function(nv_add_suite_tests target timeout)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES LABELS ${NV_SUITE_LABEL})
  if(timeout GREATER 0)
    set_tests_properties(${target} PROPERTIES TIMEOUT ${timeout})
  endif()

  set(emulator "")
  if(CMAKE_CROSSCOMPILING)
    get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  endif()
  nv_suite_dir(suite_dir ${target})
  set(content "set(nv_suite_target [==[${target}]==])
set(nv_suite_executable [==[$<TARGET_FILE:${target}>]==])
set(nv_suite_emulator [==[${emulator}]==])
set(nv_suite_working_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(nv_suite_tests_file [==[${suite_dir}/listing-$<CONFIG>.txt]==])
set(nv_suite_label [==[${NV_TEST_LABEL}]==])
set(nv_suite_timeout [==[${timeout}]==])
include([==[${NV_SOURCE_DIR}/cmake/native_vesk_discover.cmake]==])
")
  # One file per configuration: its name, not a condition, tells them apart.
  file(GENERATE OUTPUT "${suite_dir}/ctest-$<CONFIG>.cmake" CONTENT "${content}")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    file(WRITE "${suite_dir}/ctest.cmake" "\
if(NOT CTEST_CONFIGURATION_TYPE)
  message(\"${target}: no configuration for testing given, use '-C <config>'\")
elseif(NOT EXISTS \"${suite_dir}/ctest-\${CTEST_CONFIGURATION_TYPE}.cmake\")
  message(\"${target}: no configuration '\${CTEST_CONFIGURATION_TYPE}', use one of: ${CMAKE_CONFIGURATION_TYPES}\")
else()
  include(\"${suite_dir}/ctest-\${CTEST_CONFIGURATION_TYPE}.cmake\")
endif()
")
  else()
    file(WRITE "${suite_dir}/ctest.cmake" "include(\"${suite_dir}/ctest-${CMAKE_BUILD_TYPE}.cmake\")\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suite_dir}/ctest.cmake")
endfunction()

function(native_vesk_add_suite target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VESK_TARGET;VESK_BIN;TIMEOUT" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "native_vesk_add_suite(${target}): unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(DEFINED arg_VESK_TARGET AND DEFINED arg_VESK_BIN OR NOT DEFINED arg_VESK_TARGET AND NOT DEFINED arg_VESK_BIN)
    message(FATAL_ERROR "native_vesk_add_suite(${target}): give exactly one of VESK_TARGET <target> "
                        "and VESK_BIN <absolute path>")
  endif()
  if(NOT DEFINED arg_TIMEOUT)
    set(arg_TIMEOUT ${NV_SUITE_DEFAULT_TIMEOUT})
  elseif(NOT arg_TIMEOUT MATCHES "^[0-9]+$")
    message(FATAL_ERROR "native_vesk_add_suite(${target}): TIMEOUT must be a whole number of seconds "
                        "(0: none), got '${arg_TIMEOUT}'")
  endif()
  if(DEFINED arg_VESK_TARGET)
    if(NOT TARGET "${arg_VESK_TARGET}")
      message(FATAL_ERROR "native_vesk_add_suite(${target}): VESK_TARGET '${arg_VESK_TARGET}' is not a target "
                          "(define it before this call)")
    endif()
    get_target_property(type "${arg_VESK_TARGET}" TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      message(FATAL_ERROR "native_vesk_add_suite(${target}): VESK_TARGET '${arg_VESK_TARGET}' is a ${type}, "
                          "not an executable target")
    endif()
    get_target_property(imported "${arg_VESK_TARGET}" IMPORTED)
    nv_add_suite_executable(${target} "$<TARGET_FILE:${arg_VESK_TARGET}>")
    if(NOT imported)
      add_dependencies(${target} "${arg_VESK_TARGET}")
    endif()
  else()
    nv_check_vesk_bin("${arg_VESK_BIN}" "native_vesk_add_suite(${target}) VESK_BIN")
    nv_add_suite_executable(${target} "${arg_VESK_BIN}")
  endif()
  nv_add_suite_tests(${target} "${arg_TIMEOUT}")
endfunction()
