// kavro-make-installation: lays a made-up installation of the suite out under $KAVRO_ROOT (see
// InstallationLayout.h), for trying the setup utilities:
//   KAVRO_ROOT=/tmp/try kavro-make-installation && KAVRO_ROOT=/tmp/try kavro-uninstaller
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Paths.h"
#include "setup/common/SetupRoot.h"
#include "setup/installation/InstallationLayout.h"

int main() {
  if (auto refusal = setup::rootRefusal()) {
    std::fprintf(stderr, "kavro-make-installation: %s\n", refusal->c_str());
    return 2;
  }
  const auto root = std::filesystem::absolute(std::getenv("KAVRO_ROOT"));
  const auto placeholder = foundation::Paths::executablePath().parent_path() / "kavro-placeholder-app";
  try {
    setup::InstallationLayout().create(root, placeholder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kavro-make-installation: %s\n", e.what());
    return 1;
  }
  std::printf("made-up installation in %s\n", root.c_str());
  return 0;
}
