// kavro-udev-rule: prints the udev rule that opens the handsets' hidraw nodes to the user at the
// seat, for the maker's USB vendor identifier as the suite's setting has it (KAVRO_USB_VENDOR_ID
// overrides the default). tools/install-udev-rule.sh installs what it prints.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/foundation/UsbIdentity.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::printf("usage: kavro-udev-rule  (prints the handsets' udev rule on standard output)\n");
    return 0;
  }
  std::ifstream in(KAVRO_UDEV_RULE_TEMPLATE);
  if (!in) {
    std::fprintf(stderr, "kavro-udev-rule: cannot read %s\n", KAVRO_UDEV_RULE_TEMPLATE);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string rule = text.str();
  char vendor[8];
  std::snprintf(vendor, sizeof vendor, "%04x", foundation::usbVendorID());
  for (size_t at = rule.find("@VENDOR@"); at != std::string::npos; at = rule.find("@VENDOR@", at))
    rule.replace(at, 8, vendor);
  std::fputs(rule.c_str(), stdout);
  return 0;
}
