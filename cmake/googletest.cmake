# Whether our own tests are built: NV_SELFTESTS, from NV_BUILD_SELFTESTS
# (ON, OFF, AUTO) and whether GoogleTest can be had. Only our own tests need
# it; the suite and our vesk are built without it either way.
set(NV_SELFTESTS OFF)
# (AUTO is no false constant: if() takes it as on.)
if(NOT NV_BUILD_SELFTESTS)
  return()
endif()

# What brings GoogleTest where it is missing, named once in the note or the
# error below.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  # A cross build compiles GoogleTest from sources (cmake/googletest_cross.cmake).
  set(NV_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for a cross build")
  if(EXISTS "${NV_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    include(${CMAKE_CURRENT_LIST_DIR}/googletest_cross.cmake)
    set(NV_SELFTESTS ON)
  endif()
  set(nv_googletest_from "GoogleTest's sources in ${NV_GOOGLETEST_SOURCE_DIR} "
                         "(Debian: apt-get install googletest, another folder: -DNV_GOOGLETEST_SOURCE_DIR=...)")
else()
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(NV_SELFTESTS ON)
  endif()
  set(nv_googletest_from "GoogleTest (Debian: apt-get install libgtest-dev, MSYS2 UCRT64: "
                         "pacman -S mingw-w64-ucrt-x86_64-gtest, Visual Studio: vcpkg's gtest:x64-windows-static, "
                         "see docs/windows-first-run.md)")
endif()
string(CONCAT nv_googletest_from ${nv_googletest_from})

if(NV_SELFTESTS)
  return()
endif()
if(NV_BUILD_SELFTESTS STREQUAL "AUTO")
  message(NOTICE "Our own tests are not built: they need ${nv_googletest_from}. "
                 "The suite and our vesk are built all the same (cmake --workflow --preset suite); "
                 "-DNV_BUILD_SELFTESTS=OFF builds without our tests and without this note.")
else()
  message(FATAL_ERROR "Our own tests (NV_BUILD_SELFTESTS=ON, the selftest presets) need ${nv_googletest_from}. "
                      "Without it, build and run the suite against our vesk: cmake --workflow --preset suite")
endif()
