// The privileged tools the suite runs, as this system carries them out. A command is made only
// for a known tool with its known arguments; its path is the original system's, mapped under the
// root with the symbolic links of its folders resolved, and never the root itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace security {

struct PrivilegedCommand {
  enum class Tool {
    UserName,         // /usr/bin/id -un
    UnloadExtension,  // /sbin/kextunload <extension>
    RemoveTree,       // /bin/rm -rf <path>
  };
  Tool tool = Tool::UserName;
  std::string toolPath;                // as asked: "/bin/rm"
  std::vector<std::string> arguments;  // as asked: {"-rf", "/System/Library/Extensions/KAVRO.kext"}
  std::filesystem::path target;        // UnloadExtension, RemoveTree: the path under the root

  // The equivalent on this system, to be run with the right; empty when there is nothing to run
  // (unloading: see carryOut()).
  std::vector<std::string> linuxCommand() const;

  struct Outcome {
    std::string output;
    int exitStatus = 0;
  };
  // Carries the command out in this process, with the process's own rights. The user-name query
  // answers `userName`. The driver of the virtual devices is not a kernel module on this system
  // (its devices are the session's shared rings), so there is nothing in the kernel to unload:
  // unloading succeeds when the driver's bundle is there and fails (status 1) when it is not.
  Outcome carryOut(const std::string& userName) const;
};

// The command for a tool and its arguments; nullopt (reason in *error) for an unknown tool or
// arguments, or a path that leaves the root or is the root.
std::optional<PrivilegedCommand> privilegedCommand(const std::string& toolPath,
                                                   const std::vector<std::string>& arguments,
                                                   std::string* error = nullptr);

}  // namespace security
