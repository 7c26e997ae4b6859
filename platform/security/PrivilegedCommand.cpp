#include "platform/security/PrivilegedCommand.h"

#include <system_error>

#include "platform/foundation/Paths.h"
#include "platform/workspace/Workspace.h"

namespace fs = std::filesystem;

namespace security {

namespace {

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The target under the root: it must stay there and must not be the root itself.
std::optional<fs::path> confined(const std::string& storedPath, std::string* error) {
  auto path = workspace::Workspace::shared().pathUnderRoot(storedPath, error);
  if (!path) return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(foundation::Paths::root(), ec);
  const std::string name = path->filename().string();
  if (ec || name.empty() || name == "." || name == ".." || !foundation::Paths::isInside(*path, root) ||
      path->lexically_normal() == root.lexically_normal()) {
    setError(error, storedPath + ": refusing to act on the root itself");
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::optional<PrivilegedCommand> privilegedCommand(const std::string& toolPath,
                                                   const std::vector<std::string>& arguments, std::string* error) {
  using Tool = PrivilegedCommand::Tool;
  PrivilegedCommand command;
  command.toolPath = toolPath;
  command.arguments = arguments;
  std::string target;
  if (toolPath == "/usr/bin/id" && arguments == std::vector<std::string>{"-un"}) {
    command.tool = Tool::UserName;
    return command;
  }
  if (toolPath == "/sbin/kextunload" && arguments.size() == 1) {
    command.tool = Tool::UnloadExtension;
    target = arguments[0];
  } else if (toolPath == "/bin/rm" && arguments.size() == 2 && arguments[0] == "-rf") {
    command.tool = Tool::RemoveTree;
    target = arguments[1];
  } else {
    std::string line = toolPath;
    for (const auto& a : arguments) line += " " + a;
    setError(error, "not a tool that may run with privileges: " + line);
    return std::nullopt;
  }
  try {
    auto path = confined(target, error);
    if (!path) return std::nullopt;
    command.target = *path;
  } catch (const foundation::PathError& e) {
    setError(error, e.what());
    return std::nullopt;
  }
  return command;
}

std::vector<std::string> PrivilegedCommand::linuxCommand() const {
  switch (tool) {
    case Tool::UserName:
      return {"/usr/bin/id", "-un"};
    case Tool::UnloadExtension:
      return {};
    case Tool::RemoveTree:
      return {"/bin/rm", "-rf", "--", target.string()};
  }
  return {};
}

PrivilegedCommand::Outcome PrivilegedCommand::carryOut(const std::string& userName) const {
  std::error_code ec;
  switch (tool) {
    case Tool::UserName:
      return {userName + "\n", 0};
    case Tool::UnloadExtension:
      if (fs::is_directory(target, ec)) return {"", 0};
      return {"", 1};
    case Tool::RemoveTree:
      fs::remove_all(target, ec);  // a symbolic link is removed itself, never what it points to
      return {"", ec ? 1 : 0};
  }
  return {"", 1};
}

}  // namespace security
