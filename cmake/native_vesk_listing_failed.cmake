# The entry CTest runs in place of a suite's tests when the suite could not
# list them (native_vesk_discover.cmake): prints what went wrong, kept in
# nv_failure_file, and fails.
#
#   cmake -Dnv_failure_file=<file> -P native_vesk_listing_failed.cmake
file(READ "${nv_failure_file}" nv_failure)
message(NOTICE "${nv_failure}")
message(FATAL_ERROR "no test of this suite can run until it lists them; fix that and run ctest again")
