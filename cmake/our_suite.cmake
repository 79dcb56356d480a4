# Our own suite, target native_vesk, when this is the top-level project.
#
# VESK_BIN empty (the default, and what the `default` preset always sets)
# aims it at our vesk; any other value must be the absolute path of another
# vesk. It is a STRING entry on purpose: a FILEPATH entry would silently turn
# a relative `-DVESK_BIN=vesk` into `<current folder>/vesk`, so the mistake
# would only show when the suite fails to start vesk; and it would turn the
# backslashes of a Windows path into forward slashes.
set(VESK_BIN "" CACHE STRING "Absolute path of the vesk executable the suite runs (empty: our own vesk)")
option(NV_REQUIRE_VESK_BIN "VESK_BIN must be given (the their-vesk preset)" OFF)

if(VESK_BIN STREQUAL "")
  if(NV_REQUIRE_VESK_BIN)
    message(FATAL_ERROR "give the absolute path of the vesk to test: -DVESK_BIN=/abs/path/to/vesk")
  endif()
  if(NOT NV_BUILD_VESK)
    message(FATAL_ERROR "without our vesk (NV_BUILD_VESK=OFF) the suite needs -DVESK_BIN=/abs/path/to/vesk")
  endif()
  # The path as the programs we build see it: under wine Z:\... (nv_host_path).
  if(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
    nv_host_path(NV_SUITE_VESK_BIN "${PROJECT_BINARY_DIR}/vesk/vesk${CMAKE_EXECUTABLE_SUFFIX}")
  else()
    set(NV_SUITE_VESK_BIN "$<TARGET_FILE:nv_vesk>")
  endif()
  nv_add_suite_executable(native_vesk "${NV_SUITE_VESK_BIN}")
  add_dependencies(native_vesk nv_vesk)
else()
  nv_check_vesk_bin("${VESK_BIN}" "VESK_BIN")
  set(NV_SUITE_VESK_BIN "${VESK_BIN}")
  nv_add_suite_executable(native_vesk "${VESK_BIN}")
  message(STATUS "The suite runs the vesk at ${VESK_BIN}")
endif()
# Where the README says it is: build/tests/native_vesk.
set_target_properties(native_vesk PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests")
# native_vesk.<test name> runs one test, `ctest -L native_vesk` each test
# once. The whole suite in one entry, native_vesk_suite (label vesk_suite),
# is there only when CTest runs with NV_WHOLE_SUITE_ENTRY set, as the test
# presets that run it set it, so that a plain `ctest` (an IDE's "run all")
# runs each test once.
nv_add_suite_tests(native_vesk TIMEOUT ${NV_SUITE_DEFAULT_TIMEOUT} DISCOVERY_TIMEOUT ${NV_DISCOVERY_DEFAULT_TIMEOUT}
                   TEST_PREFIX native_vesk. WHOLE_SUITE_ENTRY native_vesk_suite WHOLE_SUITE_GATE NV_WHOLE_SUITE_ENTRY)

# The `suite` workflow runs the suite through this target rather than
# through ctest, so what it prints is the suite's own report (ctest shows a
# passing test's output only with -V, and then amid its configuration
# lines). Never part of a plain build.
add_custom_target(native_vesk_run
  COMMAND native_vesk
  WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
  COMMENT "Running the suite"
  USES_TERMINAL
  VERBATIM)
