// The running processes of the workspace's applications, read from the kernel's process list.
// Internal to the workspace library.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace workspace::detail {

// Calls `found` with the application and pid of every process whose executable lies in a bundle
// <apps>/<Name>.app/Contents/MacOS, in the list's order, until it returns true.
void forEachApplicationProcess(const std::filesystem::path& apps,
                               const std::function<bool(std::string name, pid_t pid)>& found);

// Whether the process runs as this process's user (its effective user).
bool runsAsThisUser(pid_t pid);
// The login session of the process (foundation/LoginSession.h), from the environment it was
// started with; nullopt when that cannot be read (a process of another user, one that ended).
std::optional<std::string> loginSessionOfProcess(pid_t pid);

}  // namespace workspace::detail
