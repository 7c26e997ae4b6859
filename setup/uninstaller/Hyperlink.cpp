#include "setup/uninstaller/Hyperlink.h"

namespace uninstaller {

Hyperlink hyperlinkFromString(const std::string& text, const std::string& url) { return Hyperlink{text, url}; }

}  // namespace uninstaller
