# native_vesk_add_suite(<target> VESK_TARGET <vesk target> | VESK_BIN <absolute path of a vesk>
#                       [TIMEOUT <seconds>] [DISCOVERY_TIMEOUT <seconds>]
#                       [TEST_PREFIX <prefix>] [TEST_SUFFIX <suffix>]
#                       [WHOLE_SUITE_ENTRY <name>] [EXTRA_ARGS <argument>...]
#                       [PROPERTIES <name> <value>...] [TEST_LAUNCHER <command>...])
#
# Builds the suite as executable <target>, aimed at the given vesk, and
# registers it with CTest: <prefix><test name><suffix> (prefix "<target>."
# unless TEST_PREFIX says otherwise) runs one test (`<target> --exact <test
# name>`, then EXTRA_ARGS), labelled native_vesk, with DEF_SOURCE_LINE at its
# test's line. Only with WHOLE_SUITE_ENTRY is there an entry <name> that runs
# the whole suite, labelled vesk_suite only, so that one label never selects
# a test twice; without it a plain `ctest` (what an IDE's "run all" runs)
# runs each test once. The entries come from the suite's own listing, read
# when CTest runs (never while building), so a cross build whose programs
# need an emulator builds without running anything; a suite that cannot list
# its tests is one failing entry <target> that says why.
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
# DISCOVERY_TIMEOUT: how long the listing may take (default
# NV_DISCOVERY_DEFAULT_TIMEOUT; the environment variable
# NATIVE_VESK_DISCOVERY_TIMEOUT overrides it when CTest runs). PROPERTIES go
# to every entry; TEST_LAUNCHER (CMake 3.29 on, else refused) sets the suite
# target's property of that name, which CMAKE_TEST_LAUNCHER starts, and comes
# first in every entry's command.

# Our option checks read `TEST_PREFIX ""` as an empty prefix: where CMake
# knows it, cmake_parse_arguments keeps an empty value (this file's
# functions are defined under this policy setting; the includer's stays).
if(POLICY CMP0174)
  cmake_policy(SET CMP0174 NEW)
endif()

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
# A cold wine prefix can take a minute to start its first program.
set(NV_DISCOVERY_DEFAULT_TIMEOUT 300 CACHE INTERNAL "Default time the suite's listing may take, in seconds")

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

# nv_add_suite_tests(<target> [TIMEOUT <s>] [DISCOVERY_TIMEOUT <s>]
#   [TEST_PREFIX <p>] [TEST_SUFFIX <s>] [WHOLE_SUITE_ENTRY <name>
#   [WHOLE_SUITE_GATE <variable>]] [EXTRA_ARGS <arg>...]
#   [PROPERTIES <name> <value>...]): the entries of suite <target>, through a
# file CTest reads before it runs anything (native_vesk_discover.cmake): one
# per listed test and, with WHOLE_SUITE_ENTRY, the whole suite in one entry;
# with WHOLE_SUITE_GATE as well, that entry exists only when CTest runs with
# the environment variable so named set (our own presets set it; a plain
# `ctest` in our tree runs each test once). The options are checked by the
# caller.
function(nv_add_suite_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "TIMEOUT;DISCOVERY_TIMEOUT;TEST_PREFIX;TEST_SUFFIX;WHOLE_SUITE_ENTRY;WHOLE_SUITE_GATE" "EXTRA_ARGS;PROPERTIES")
  nv_suite_dir(suite_dir ${target})
  # A single-config build without CMAKE_BUILD_TYPE has the empty
  # configuration, written "none" in file names.
  set(config_name "$<IF:$<STREQUAL:$<CONFIG>,>,none,$<CONFIG>>")
  set(emulator "")
  if(CMAKE_CROSSCOMPILING)
    get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  endif()
  # The launcher CMake itself puts before a test that runs a target (3.29
  # on; the property starts as CMAKE_TEST_LAUNCHER). Our entries are made
  # when CTest runs, so they take it from here.
  set(launcher "")
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
    set(launcher "$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},TEST_LAUNCHER>>")
  endif()

  # Each list item in a bracket argument of its own, so that an item that
  # holds a semicolon (an ENVIRONMENT of two variables) stays one item.
  set(extra_args "")
  foreach(item IN LISTS arg_EXTRA_ARGS)
    string(APPEND extra_args " [==[${item}]==]")
  endforeach()
  set(properties "set(nv_suite_property_names")
  set(values "")
  set(index 0)
  set(is_name TRUE)
  foreach(item IN LISTS arg_PROPERTIES)
    if(is_name)
      string(APPEND properties " [==[${item}]==]")
      set(is_name FALSE)
    else()
      string(APPEND values "set(nv_suite_property_value_${index} [==[${item}]==])\n")
      math(EXPR index "${index} + 1")
      set(is_name TRUE)
    endif()
  endforeach()
  string(APPEND properties ")\n${values}")

  set(content "set(nv_suite_target [==[${target}]==])
set(nv_suite_executable [==[$<TARGET_FILE:${target}>]==])
set(nv_suite_source [==[${NV_SOURCE_DIR}/tests/native_vesk.cpp]==])
set(nv_suite_emulator [==[${emulator}]==])
set(nv_suite_launcher [==[${launcher}]==])
set(nv_suite_cmake [==[${CMAKE_COMMAND}]==])
set(nv_suite_working_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(nv_suite_listing_file [==[${suite_dir}/listing-${config_name}.json]==])
set(nv_suite_failure_file [==[${suite_dir}/listing-failed-${config_name}.txt]==])
set(nv_suite_failure_script [==[${NV_SOURCE_DIR}/cmake/native_vesk_listing_failed.cmake]==])
set(nv_suite_test_label [==[${NV_TEST_LABEL}]==])
set(nv_suite_whole_label [==[${NV_SUITE_LABEL}]==])
set(nv_suite_timeout [==[${arg_TIMEOUT}]==])
set(nv_suite_discovery_timeout [==[${arg_DISCOVERY_TIMEOUT}]==])
set(nv_suite_test_prefix [==[${arg_TEST_PREFIX}]==])
set(nv_suite_test_suffix [==[${arg_TEST_SUFFIX}]==])
set(nv_suite_whole_entry [==[${arg_WHOLE_SUITE_ENTRY}]==])
set(nv_suite_whole_gate [==[${arg_WHOLE_SUITE_GATE}]==])
set(nv_suite_extra_args${extra_args})
${properties}include([==[${NV_SOURCE_DIR}/cmake/native_vesk_discover.cmake]==])
")
  # One file per configuration: its name, not a condition, tells them apart.
  file(GENERATE OUTPUT "${suite_dir}/ctest-${config_name}.cmake" CONTENT "${content}")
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
    set(config "${CMAKE_BUILD_TYPE}")
    if(config STREQUAL "")
      set(config none)
    endif()
    file(WRITE "${suite_dir}/ctest.cmake" "include(\"${suite_dir}/ctest-${config}.cmake\")\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suite_dir}/ctest.cmake")
endfunction()

# nv_suite_option_error(<target> <message>...): stops the configure step
# with a message that names the call (the pieces joined, each kept whole).
function(nv_suite_option_error target)
  set(text "")
  math(EXPR last "${ARGC} - 1")
  foreach(index RANGE 1 ${last})
    string(APPEND text "${ARGV${index}}")
  endforeach()
  message(FATAL_ERROR "native_vesk_add_suite(${target}): ${text}")
endfunction()

function(native_vesk_add_suite target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "VESK_TARGET;VESK_BIN;TIMEOUT;DISCOVERY_TIMEOUT;TEST_PREFIX;TEST_SUFFIX;WHOLE_SUITE_ENTRY"
    "EXTRA_ARGS;PROPERTIES;TEST_LAUNCHER")
  if(arg_UNPARSED_ARGUMENTS)
    nv_suite_option_error(${target} "unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(keyword IN LISTS arg_KEYWORDS_MISSING_VALUES)
    nv_suite_option_error(${target} "${keyword} needs a value")
  endforeach()
  if(DEFINED arg_VESK_TARGET AND DEFINED arg_VESK_BIN OR NOT DEFINED arg_VESK_TARGET AND NOT DEFINED arg_VESK_BIN)
    nv_suite_option_error(${target} "give exactly one of VESK_TARGET <target> and VESK_BIN <absolute path>")
  endif()
  if(NOT DEFINED arg_TIMEOUT)
    set(arg_TIMEOUT ${NV_SUITE_DEFAULT_TIMEOUT})
  elseif(NOT arg_TIMEOUT MATCHES "^[0-9]+$")
    nv_suite_option_error(${target} "TIMEOUT must be a whole number of seconds (0: none), got '${arg_TIMEOUT}'")
  endif()
  if(NOT DEFINED arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT ${NV_DISCOVERY_DEFAULT_TIMEOUT})
  elseif(NOT arg_DISCOVERY_TIMEOUT MATCHES "^[1-9][0-9]*$")
    nv_suite_option_error(${target} "DISCOVERY_TIMEOUT must be a positive whole number of seconds, "
                                    "got '${arg_DISCOVERY_TIMEOUT}'")
  endif()
  # `TEST_PREFIX ""` asks for no prefix; before CMake 3.31 (CMP0174)
  # cmake_parse_arguments leaves an empty value undefined.
  foreach(option TEST_PREFIX TEST_SUFFIX WHOLE_SUITE_ENTRY)
    if(NOT DEFINED arg_${option} AND "${option}" IN_LIST ARGN)
      set(arg_${option} "")
    endif()
  endforeach()
  if(NOT DEFINED arg_TEST_PREFIX)
    set(arg_TEST_PREFIX "${target}.")
  endif()
  if(NOT DEFINED arg_TEST_SUFFIX)
    set(arg_TEST_SUFFIX "")
  endif()
  # CTest reads entry names and properties from a file of its own: what
  # that file cannot hold as written is refused here.
  foreach(option TEST_PREFIX TEST_SUFFIX WHOLE_SUITE_ENTRY)
    if(arg_${option} MATCHES "[\r\n;]|\\]==\\]")
      nv_suite_option_error(${target} "${option} must not contain a line break, a semicolon or ']==]': "
                                      "'${arg_${option}}'")
    endif()
  endforeach()
  foreach(item IN LISTS arg_EXTRA_ARGS arg_PROPERTIES)
    if(item MATCHES "\\]==\\]")
      nv_suite_option_error(${target} "EXTRA_ARGS and PROPERTIES must not contain ']==]': '${item}'")
    endif()
  endforeach()
  if(DEFINED arg_WHOLE_SUITE_ENTRY)
    # An explorer that makes folders of name parts (CMake Tools with the
    # delimiter '.') would give a name that begins the per-test names the
    # same place as their folder; one that begins with the prefix would be
    # taken for a test.
    string(LENGTH "${arg_TEST_PREFIX}" prefix_length)
    string(FIND "${arg_TEST_PREFIX}" "${arg_WHOLE_SUITE_ENTRY}" whole_in_prefix)
    string(FIND "${arg_WHOLE_SUITE_ENTRY}" "${arg_TEST_PREFIX}" prefix_in_whole)
    if(arg_WHOLE_SUITE_ENTRY STREQUAL "")
      nv_suite_option_error(${target} "WHOLE_SUITE_ENTRY needs a name (for example ${target}_suite)")
    elseif(whole_in_prefix EQUAL 0)
      nv_suite_option_error(${target} "WHOLE_SUITE_ENTRY '${arg_WHOLE_SUITE_ENTRY}' begins every per-test "
                                      "entry's name ('${arg_TEST_PREFIX}<test>'), so a test explorer would "
                                      "fold it into their folder; give another name (for example ${target}_suite)")
    elseif(prefix_length GREATER 0 AND prefix_in_whole EQUAL 0)
      nv_suite_option_error(${target} "WHOLE_SUITE_ENTRY '${arg_WHOLE_SUITE_ENTRY}' begins with TEST_PREFIX "
                                      "'${arg_TEST_PREFIX}' and would be taken for a test's entry; give "
                                      "another name (for example ${target}_suite)")
    endif()
  endif()
  list(LENGTH arg_PROPERTIES property_items)
  math(EXPR odd "${property_items} % 2")
  if(odd)
    nv_suite_option_error(${target} "PROPERTIES takes pairs of a property name and its value, got "
                                    "${property_items} items: ${arg_PROPERTIES}")
  endif()
  set(is_name TRUE)
  foreach(item IN LISTS arg_PROPERTIES)
    if(is_name AND item MATCHES "^(TIMEOUT|LABELS|DEF_SOURCE_LINE)$")
      set(why_TIMEOUT "use the TIMEOUT option")
      set(why_LABELS "the labels ${NV_TEST_LABEL} and ${NV_SUITE_LABEL} are what `ctest -L` selects the entries by")
      set(why_DEF_SOURCE_LINE "each entry gets its test's own line from the suite's listing")
      nv_suite_option_error(${target} "PROPERTIES cannot set ${item}: ${why_${item}}")
    endif()
    if(is_name)
      set(is_name FALSE)
    else()
      set(is_name TRUE)
    endif()
  endforeach()
  if(DEFINED arg_TEST_LAUNCHER AND CMAKE_VERSION VERSION_LESS 3.29)
    nv_suite_option_error(${target} "TEST_LAUNCHER needs CMake 3.29 or newer (this is ${CMAKE_VERSION}): "
                                    "before it CMake has no test launcher for the suite's entries to take")
  endif()

  if(DEFINED arg_VESK_TARGET)
    if(NOT TARGET "${arg_VESK_TARGET}")
      nv_suite_option_error(${target} "VESK_TARGET '${arg_VESK_TARGET}' is not a target (define it before this call)")
    endif()
    get_target_property(type "${arg_VESK_TARGET}" TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      nv_suite_option_error(${target} "VESK_TARGET '${arg_VESK_TARGET}' is a ${type}, not an executable target")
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
  if(DEFINED arg_TEST_LAUNCHER)
    set_target_properties(${target} PROPERTIES TEST_LAUNCHER "${arg_TEST_LAUNCHER}")
  endif()
  set(whole "")
  if(DEFINED arg_WHOLE_SUITE_ENTRY)
    set(whole WHOLE_SUITE_ENTRY "${arg_WHOLE_SUITE_ENTRY}")
  endif()
  # An empty value is left out: cmake_parse_arguments before 3.31 reads it
  # as none.
  set(affixes "")
  foreach(option TEST_PREFIX TEST_SUFFIX)
    if(NOT arg_${option} STREQUAL "")
      list(APPEND affixes ${option} "${arg_${option}}")
    endif()
  endforeach()
  nv_add_suite_tests(${target} TIMEOUT "${arg_TIMEOUT}" DISCOVERY_TIMEOUT "${arg_DISCOVERY_TIMEOUT}"
                     ${affixes} ${whole} EXTRA_ARGS ${arg_EXTRA_ARGS} PROPERTIES ${arg_PROPERTIES})
endfunction()
