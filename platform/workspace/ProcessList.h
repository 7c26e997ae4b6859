// The running processes of the workspace's applications, read from the kernel's process list.
// Internal to the workspace library.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace workspace::detail {

// Calls `found` with the application and pid of every process whose executable lies in a bundle
// <apps>/<Name>.app/Contents/MacOS, in the list's order, until it returns true.
void forEachApplicationProcess(const std::filesystem::path& apps,
                               const std::function<bool(std::string name, pid_t pid)>& found);

}  // namespace workspace::detail
