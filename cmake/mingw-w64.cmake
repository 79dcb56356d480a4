# Cross-building the Windows x86-64 console programs with mingw-w64 (the
# POSIX-threads flavour, which std::thread and std::mutex need). Programs
# built here run on this machine under wine, which CTest uses to run our
# own tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NV_MINGW_TRIPLET}-windres)

# Libraries and headers come from the cross sysroot only; build tools from
# the host.
set(CMAKE_FIND_ROOT_PATH /usr/${NV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Through cmake/wine-run.sh, which says whether a failure was the program's
# or wine's own.
find_program(NV_WINE wine)
if(NV_WINE AND CMAKE_HOST_UNIX)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh" "${NV_WINE}")
elseif(NV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${NV_WINE}")
endif()
