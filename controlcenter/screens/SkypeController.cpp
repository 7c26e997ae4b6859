#include "controlcenter/screens/SkypeController.h"

namespace screens {

SkypeController* SkypeController::getInstance() {
  static SkypeController* instance = new SkypeController();
  return instance;
}

}  // namespace screens
