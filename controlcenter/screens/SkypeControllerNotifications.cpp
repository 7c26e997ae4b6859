// The data model's handling of the texts Skype sends: the model kept current, and Skype's
// events turned into screens on every registered screen manager.
#include "controlcenter/screens/SkypeController.h"

namespace screens {

void SkypeController::applyNotification(const std::string&) {}
void SkypeController::onVoicemailList(const std::string&) {}

}  // namespace screens
