# nv_build_settings: what every target of ours links (PRIVATE) and nothing
# else gets. No add_compile_options() or other directory-wide flags, so
# neither GoogleTest nor a project that pulls this one in sees our flags.
#
#   g++ / clang   -Wall -Wextra
#   MSVC          /W4 /permissive- /utf-8 /EHsc /Zc:__cplusplus, static runtime
#                 (the runtime is a target property: nv_apply_build_settings)
#   Windows       UNICODE, no min/max macros, Windows 10 API level; mingw-w64
#                 links one self-contained .exe per program
#   NV_BUILD_FUZZ libFuzzer coverage and the address and undefined-behaviour
#                 checks on every library the fuzz targets reach
#   NV_MSVC_LIKE_WARNINGS  g++ / clang: the warnings nearest to what MSVC's
#                 /W4 adds, which we cannot build with here (see below)
add_library(nv_build_settings INTERFACE)
target_compile_features(nv_build_settings INTERFACE cxx_std_20)
option(NV_MSVC_LIKE_WARNINGS "g++/clang: also the warnings nearest to MSVC's /W4 conversion and shadowing ones" OFF)

if(MSVC)
  target_compile_options(nv_build_settings INTERFACE /W4 /permissive- /utf-8 /EHsc /Zc:__cplusplus)
  if(NV_WARNINGS_AS_ERRORS)
    target_compile_options(nv_build_settings INTERFACE /WX)
  endif()
else()
  target_compile_options(nv_build_settings INTERFACE -Wall -Wextra)
  if(NV_WARNINGS_AS_ERRORS)
    target_compile_options(nv_build_settings INTERFACE -Werror)
  endif()
  # MSVC's /W4 warns of conversions and hidden names that -Wall -Wextra let
  # pass. The nearest flags, so that the first real MSVC build finds little:
  #   C4244, C4305 (a conversion that may lose data), C4267 (size_t into a
  #                 smaller type)          -Wconversion (with clang also
  #                 -Wshorten-64-to-32, -Wimplicit-int/float-conversion)
  #   C4245 (a signed value into an unsigned type; C4365, the wider form,
  #                 is off by default)     -Wsign-conversion
  #   C4456, C4457, C4459 (a declaration hides a local, a parameter, a
  #                 global)                -Wshadow
  #   C4458 (hides a class member)         clang: -Wshadow-all (the fields too)
  # (C4389, signed/unsigned ==, and C4100, an unused parameter, are in
  # -Wall -Wextra already.)
  if(NV_MSVC_LIKE_WARNINGS)
    target_compile_options(nv_build_settings INTERFACE -Wconversion -Wsign-conversion -Wshadow)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(nv_build_settings INTERFACE -Wshadow-all)
    endif()
  endif()
  # g++ 12 at -O2 reports -Wrestrict on plain std::string concatenation
  # ("\"" + text) inside libstdc++ (GCC bug 105329, a false positive fixed in
  # g++ 13); with it on, every optimized build shows warnings about code that
  # has no overlap at all.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(nv_build_settings INTERFACE -Wno-restrict)
  endif()
  # Under AddressSanitizer g++ reports -Wmaybe-uninitialized inside
  # libstdc++'s std::regex (a std::function moved in regex_automaton.h) in
  # every test that builds a regex. GCC's manual warns that sanitizers raise
  # the rate of false positives of exactly this warning, so it is off in
  # sanitized g++ builds only; every other build keeps it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    target_compile_options(nv_build_settings INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()

if(WIN32)
  target_compile_definitions(nv_build_settings INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  if(MINGW)
    # One self-contained .exe per program: no runtime DLLs needed next to it.
    # The entry point stays main(int, char**); arguments reach us as UTF-8
    # through the wide command line (platform::program_arguments).
    target_link_options(nv_build_settings INTERFACE -static -static-libgcc -static-libstdc++)
  endif()
endif()

if(NV_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "the fuzz targets need clang's libFuzzer: configure with the `fuzz` preset "
                        "or -DCMAKE_CXX_COMPILER=clang++-19")
  endif()
  target_compile_options(nv_build_settings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(nv_build_settings INTERFACE -fsanitize=address,undefined)
endif()

# nv_apply_build_settings(<target>...): links nv_build_settings and sets what
# only a target property can carry (no compiler extensions; MSVC's static
# runtime, matching across every library a program links).
function(nv_apply_build_settings)
  foreach(target IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE nv_build_settings)
    set_target_properties(${target} PROPERTIES
      CXX_EXTENSIONS OFF
      MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endforeach()
endfunction()
