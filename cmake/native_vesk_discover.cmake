# Read by CTest before it runs anything (through the TEST_INCLUDE_FILES that
# nv_add_suite_tests writes): registers one entry per test of a suite, from
# the suite's own json listing, and the whole-suite entry when asked for.
# The listing is taken again only when the suite program is newer than the
# last one, so `ctest` pays for it once per build.
#
# Nothing here stops CTest: a suite that cannot list its tests becomes one
# failing entry named after it, which shows the listing command, its exit
# status and its output, so `ctest -N` and the project's other tests are
# unaffected.
#
# Set by the caller (the generated ctest-<config>.cmake): nv_suite_target,
# nv_suite_executable, nv_suite_source (its absolute path),
# nv_suite_emulator, nv_suite_launcher, nv_suite_cmake, nv_suite_working_dir,
# nv_suite_listing_file (where the listing is kept), nv_suite_failure_file
# and nv_suite_failure_script (the failing entry's text and program),
# nv_suite_test_label and nv_suite_whole_label, nv_suite_timeout (each
# entry's TIMEOUT in seconds; 0: none), nv_suite_discovery_timeout,
# nv_suite_test_prefix and nv_suite_test_suffix, nv_suite_whole_entry (empty:
# none) and nv_suite_whole_gate (empty, or the environment variable without
# which there is no whole-suite entry), nv_suite_extra_args,
# nv_suite_property_names and nv_suite_property_value_<index> (PROPERTIES).
if(NOT EXISTS "${nv_suite_executable}")
  # Not built yet (or not in this configuration): one entry that says so.
  add_test("${nv_suite_target}_NOT_BUILT" "${nv_suite_target}_NOT_BUILT")
  set_tests_properties("${nv_suite_target}_NOT_BUILT" PROPERTIES LABELS "${nv_suite_test_label}")
  return()
endif()

set(nv_command ${nv_suite_launcher} ${nv_suite_emulator} "${nv_suite_executable}")

# nv_suite_entry(<name> <source file> <line> <argument>...): one entry
# running the suite with the arguments (then EXTRA_ARGS), in the caller's
# folder, with the properties every entry of the suite has. DEF_SOURCE_LINE
# is what IDEs go to (CTest shows it from 3.30 on); the backtrace makes
# CTest's json-v1 give the entry one, which CMake Tools needs before it reads
# that property.
function(nv_suite_entry name source line)
  add_test("${name}" ${nv_command} ${ARGN} ${nv_suite_extra_args})
  set_tests_properties("${name}" PROPERTIES
    WORKING_DIRECTORY "${nv_suite_working_dir}"
    DEF_SOURCE_LINE "${source}:${line}"
    _BACKTRACE_TRIPLES "${source};${line};native_vesk_add_suite")
  if(nv_suite_timeout GREATER 0)
    set_tests_properties("${name}" PROPERTIES TIMEOUT "${nv_suite_timeout}")
    # A timed-out entry first gets SIGTERM, on which the suite stops its
    # vesk processes and removes its homes (milliseconds), rather than only
    # a kill that leaves the homes to the next run. CTest knows the signal
    # from 3.27 on, and only where there are POSIX signals; an emulated
    # suite (wine) would not see it as the suite's own.
    if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.27 AND NOT CMAKE_HOST_WIN32 AND nv_suite_emulator STREQUAL "")
      set_tests_properties("${name}" PROPERTIES TIMEOUT_SIGNAL_NAME SIGTERM TIMEOUT_SIGNAL_GRACE_PERIOD 3)
    endif()
  endif()
  # Each value is a variable of its own: one that holds a list (an
  # ENVIRONMENT of two variables) stays one value.
  set(index 0)
  foreach(property IN LISTS nv_suite_property_names)
    set_tests_properties("${name}" PROPERTIES "${property}" "${nv_suite_property_value_${index}}")
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# nv_listing_failed(<what>...): the one failing entry, named after the
# suite, that tells what went wrong (the pieces joined; each kept whole, the
# semicolons of a program's output included); nothing else of the suite is
# registered.
function(nv_listing_failed)
  set(text "")
  math(EXPR last "${ARGC} - 1")
  foreach(index RANGE ${last})
    string(APPEND text "${ARGV${index}}")
  endforeach()
  file(WRITE "${nv_suite_failure_file}" "${text}\n")
  file(REMOVE "${nv_suite_listing_file}")
  add_test("${nv_suite_target}" "${nv_suite_cmake}" "-Dnv_failure_file=${nv_suite_failure_file}"
           -P "${nv_suite_failure_script}")
  set_tests_properties("${nv_suite_target}" PROPERTIES
    LABELS "${nv_suite_test_label}"
    DEF_SOURCE_LINE "${nv_suite_source}:1"
    _BACKTRACE_TRIPLES "${nv_suite_source};1;native_vesk_add_suite")
endfunction()

# The suite's json listing, kept as it printed it.
if(NOT EXISTS "${nv_suite_listing_file}" OR "${nv_suite_executable}" IS_NEWER_THAN "${nv_suite_listing_file}")
  set(timeout "${nv_suite_discovery_timeout}")
  if(DEFINED ENV{NATIVE_VESK_DISCOVERY_TIMEOUT})
    set(timeout "$ENV{NATIVE_VESK_DISCOVERY_TIMEOUT}")
  endif()
  set(listing_command ${nv_suite_emulator} "${nv_suite_executable}" -Z unstable-options --format json --list)
  execute_process(
    COMMAND "${nv_suite_cmake}" -E env VESK_TEST_BOOTSTRAP=1 ${listing_command}
    WORKING_DIRECTORY "${nv_suite_working_dir}"
    TIMEOUT ${timeout}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    list(JOIN listing_command " " shown)
    nv_listing_failed("${nv_suite_target}: listing the tests failed (exit status: ${status}):\n"
                      "  VESK_TEST_BOOTSTRAP=1 ${shown}\n${listing}${errors}")
    return()
  endif()
  file(WRITE "${nv_suite_listing_file}" "${listing}")
else()
  file(READ "${nv_suite_listing_file}" listing)
endif()

# One json object a line; the test lines name each test and its line (every
# test is declared in the suite's one source file). A Windows program ends
# lines with CR LF.
# The lines are taken one by one rather than as a list: a line may hold a
# semicolon (an ignore reason), which a list would split.
string(REPLACE "\r" "" rest "${listing}")
set(names "")
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n" end)
  if(end EQUAL -1)
    set(line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${rest}" ${end} -1 rest)
  endif()
  if(line STREQUAL "")
    continue()
  endif()
  string(JSON type ERROR_VARIABLE error GET "${line}" type)
  if(error)
    nv_listing_failed("${nv_suite_target}: the listing holds a line that is not json: '${line}'")
    return()
  endif()
  if(NOT type STREQUAL "test")
    continue()
  endif()
  string(JSON name ERROR_VARIABLE error GET "${line}" name)
  if(NOT error)
    string(JSON test_line ERROR_VARIABLE error GET "${line}" start_line)
  endif()
  if(error OR name MATCHES "[;\r\n]")
    nv_listing_failed("${nv_suite_target}: unexpected test line in the listing: '${line}'")
    return()
  endif()
  list(APPEND names "${name}")
  set(line_of_${name} "${test_line}")
endwhile()
if(names STREQUAL "")
  nv_listing_failed("${nv_suite_target}: the listing names no test:\n${listing}")
  return()
endif()

foreach(name IN LISTS names)
  set(entry "${nv_suite_test_prefix}${name}${nv_suite_test_suffix}")
  nv_suite_entry("${entry}" "${nv_suite_source}" "${line_of_${name}}" --exact "${name}")
  set_tests_properties("${entry}" PROPERTIES LABELS "${nv_suite_test_label}")
endforeach()

if(NOT nv_suite_whole_entry STREQUAL "" AND (nv_suite_whole_gate STREQUAL "" OR DEFINED ENV{${nv_suite_whole_gate}}))
  nv_suite_entry("${nv_suite_whole_entry}" "${nv_suite_source}" 1)
  set_tests_properties("${nv_suite_whole_entry}" PROPERTIES LABELS "${nv_suite_whole_label}")
endif()
