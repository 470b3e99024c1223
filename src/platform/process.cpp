/*
 * Restarts the running binary in place through /proc/self/exe, with the caller's arguments.
 */
#include "platform/process.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrel::platform {

Status reexecute_self(const std::vector<std::string>& argv) {
  // Copied because execv takes non-const pointers.
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  args.reserve(copies.size() + 1);
  for (auto& arg : copies) args.push_back(arg.data());
  args.push_back(nullptr);
  ::execv("/proc/self/exe", args.data());
  return fail(std::string(std::strerror(errno)));
}

}  // namespace tavrel::platform
