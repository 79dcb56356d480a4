# Cross-building the Windows x86-64 console programs with clang 19 instead
# of mingw's g++: clang targets x86_64-w64-mingw32 and uses the same
# mingw-w64 headers, import libraries and POSIX-threads libstdc++ as
# cmake/mingw-w64.cmake; lld links. Our second compiler on the Windows side,
# so that every *.windows.cpp is read by two compilers.
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")

set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET ${NV_MINGW_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${NV_MINGW_TRIPLET})
# mingw's g++ keeps thread_local variables in emulated TLS, and so does
# the libstdc++ it built (std::call_once's state among them): clang must
# use the same, or the names do not link.
set(CMAKE_C_FLAGS_INIT "-femulated-tls")
set(CMAKE_CXX_FLAGS_INIT "-femulated-tls")
# The POSIX-threads libstdc++ calls into winpthreads, which mingw's g++
# links by itself and clang's driver does not name.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld-19")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lpthread" CACHE STRING "Libraries every C++ program links")
set(CMAKE_C_STANDARD_LIBRARIES "-lpthread" CACHE STRING "Libraries every C program links")
