# Read by CTest before it runs anything (through the TEST_INCLUDE_FILES that
# nv_add_suite_tests writes): registers one entry per test of a suite, from
# the suite's own listing. The listing is taken again only when the suite
# program is newer than the last one, so `ctest` pays for it once per build.
#
# Set by the caller: nv_suite_target, nv_suite_executable, nv_suite_emulator,
# nv_suite_working_dir, nv_suite_tests_file (where the listing is kept),
# nv_suite_label (of every entry made here) and nv_suite_timeout (each
# entry's TIMEOUT in seconds; 0: none).
if(NOT EXISTS "${nv_suite_executable}")
  # Not built yet (or not in this configuration): one entry that says so.
  add_test("${nv_suite_target}_NOT_BUILT" "${nv_suite_target}_NOT_BUILT")
  set_tests_properties("${nv_suite_target}_NOT_BUILT" PROPERTIES LABELS "${nv_suite_label}")
  return()
endif()

# The suite's listing, kept as it printed it.
if(NOT EXISTS "${nv_suite_tests_file}" OR "${nv_suite_executable}" IS_NEWER_THAN "${nv_suite_tests_file}")
  # A cold wine prefix can take a minute to start its first program.
  if(NOT DEFINED ENV{NATIVE_VESK_DISCOVERY_TIMEOUT})
    set(timeout 300)
  else()
    set(timeout "$ENV{NATIVE_VESK_DISCOVERY_TIMEOUT}")
  endif()
  execute_process(
    COMMAND ${nv_suite_emulator} "${nv_suite_executable}" --list -q
    WORKING_DIRECTORY "${nv_suite_working_dir}"
    TIMEOUT ${timeout}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${nv_suite_target}: listing the tests failed (${status}):\n"
                        "  ${nv_suite_emulator} ${nv_suite_executable} --list -q\n${listing}${errors}")
  endif()
  file(WRITE "${nv_suite_tests_file}" "${listing}")
else()
  file(READ "${nv_suite_tests_file}" listing)
endif()

# One `<name>: test` line per test; a Windows program ends lines with CR LF.
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+): test$")
    set(name "${CMAKE_MATCH_1}")
    set(entry "${nv_suite_target}.${name}")
    add_test("${entry}" ${nv_suite_emulator} "${nv_suite_executable}" --exact "${name}")
    set_tests_properties("${entry}" PROPERTIES LABELS "${nv_suite_label}" WORKING_DIRECTORY "${nv_suite_working_dir}")
    if(nv_suite_timeout GREATER 0)
      set_tests_properties("${entry}" PROPERTIES TIMEOUT "${nv_suite_timeout}")
    endif()
    math(EXPR count "${count} + 1")
  elseif(NOT line STREQUAL "")
    file(REMOVE "${nv_suite_tests_file}")
    message(FATAL_ERROR "${nv_suite_target}: unexpected line in the listing: '${line}'")
  endif()
endforeach()
if(count EQUAL 0)
  file(REMOVE "${nv_suite_tests_file}")
  message(FATAL_ERROR "${nv_suite_target}: the listing names no test")
endif()
