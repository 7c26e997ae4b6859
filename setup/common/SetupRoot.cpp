#include "setup/common/SetupRoot.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace setup {

std::optional<std::string> rootRefusal() {
  const char* root = std::getenv("KAVRO_ROOT");
  if (!root || !*root) return "KAVRO_ROOT is not set: name the folder that holds the installation";
  std::error_code ec;
  const auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(root), ec);
  if (ec || resolved == resolved.root_path()) return std::string("KAVRO_ROOT is \"") + root + "\": refusing to act on /";
  return std::nullopt;
}

}  // namespace setup
