#include "console/HIDManager.h"

namespace kite2 {

bool HIDManager::isDeviceSupport(const foundation::Value& vendorID, const foundation::Value& productID) {
  if (!vendorID.isNumber() || !productID.isNumber()) return false;
  const foundation::Value& personalities = m_bundle.objectForInfoDictionaryKey("devicePersonalities");
  for (const foundation::Value& entry : personalities.arrayValue()) {
    const foundation::Value& vendor = entry["vendorID"];
    const foundation::Value& product = entry["productID"];
    if (vendor.isNumber() && product.isNumber() && vendor.integerValue() == vendorID.integerValue() &&
        product.integerValue() == productID.integerValue()) {
      return true;
    }
  }
  return false;
}

}  // namespace kite2
