# Their vesk, as every consumer project that .ci/consumer.sh builds defines
# it: a target named vesk, built from our vesk library (the point is the
# target's name), plus a recorder that tells which configuration's vesk a
# suite ran: when NV_CONSUMER_RECORD names a file, every start of this vesk
# appends its configuration to it.
#
# Included before this repository is added: the library it links is defined
# there, and a link to a target defined later is fine. NV_CONSUMER_REPO is
# our source folder.
set(NV_BUILD_VESK ON CACHE BOOL "")
add_executable(vesk "${NV_CONSUMER_REPO}/vesk/main.cpp" "${CMAKE_CURRENT_LIST_DIR}/record_configuration.cpp")
target_link_libraries(vesk PRIVATE nv_vesk_core)
target_compile_definitions(vesk PRIVATE "NV_CONSUMER_CONFIGURATION=\"$<CONFIG>\"")
set_target_properties(vesk PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
