/*
 * Wraps errno in system-category error codes and throws them as exceptions.
 */
#include "platform/error.hpp"

#include <cerrno>

namespace nv::platform {

std::error_code last_os_error() { return {errno, std::system_category()}; }

std::string message_of(const std::error_code& error) { return error.message(); }

// errno is read before constructing the exception can change it.
void throw_last_os_error(const char* what) { throw std::system_error(last_os_error(), what); }

}  // namespace nv::platform
