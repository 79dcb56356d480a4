# nv_host_path(<out-var> <path>): the form in which the programs we build see
# a path of the build machine. Usually the path itself; for Windows programs
# cross-built on a POSIX machine and run under wine, the wine view of it:
# drive Z: is the POSIX root, with backslashes as separators
# (/work/build/vesk.exe becomes Z:\work\build\vesk.exe).
function(nv_host_path out_var path)
  if(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX AND IS_ABSOLUTE "${path}" AND path MATCHES "^/")
    string(REPLACE "/" "\\" path "Z:${path}")
  endif()
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

# nv_host_path_of_target(<out-var> <target>): the same for the file a target
# builds, as a generator expression. Under wine, "Z:" before the POSIX path;
# Windows takes its forward slashes as separators.
function(nv_host_path_of_target out_var target)
  if(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
    set(${out_var} "Z:$<TARGET_FILE:${target}>" PARENT_SCOPE)
  else()
    set(${out_var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
  endif()
endfunction()
