# GoogleTest for a cross build. The packaged GoogleTest libraries are built
# for the build machine, so a cross build compiles GoogleTest from its
# packaged sources with the cross compiler. OVERRIDE_FIND_PACKAGE makes a
# later find_package(GTest) use these targets (GTest::gtest,
# GTest::gtest_main) instead of looking for installed ones.
# cmake/googletest.cmake includes it once it has found the sources in
# NV_GOOGLETEST_SOURCE_DIR.
include(FetchContent)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
FetchContent_Declare(GTest SOURCE_DIR "${NV_GOOGLETEST_SOURCE_DIR}" OVERRIDE_FIND_PACKAGE)
FetchContent_MakeAvailable(GTest)
