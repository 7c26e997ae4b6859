#include "platform/ui/Text.h"

#include "platform/foundation/Bundle.h"

namespace ui {

wxString localized(const std::string& key) { return toWx(foundation::Bundle::main().localizedString(key)); }

}  // namespace ui
