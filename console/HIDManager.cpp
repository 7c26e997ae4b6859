#include "console/HIDManager.h"

#include "platform/foundation/UsbIdentity.h"

namespace kite2 {

namespace {

// The personalities name the maker by the vendor id's default; the vendor setting
// (KAVRO_USB_VENDOR_ID) stands in for it at run time, as in every program of the suite.
int64_t vendorOf(const foundation::Value& listed) {
  const int64_t vendor = listed.integerValue();
  return vendor == foundation::kDefaultUsbVendorID ? foundation::usbVendorID() : vendor;
}

}  // namespace

bool HIDManager::isDeviceSupport(const foundation::Value& vendorID, const foundation::Value& productID) {
  if (!vendorID.isNumber() || !productID.isNumber()) return false;
  const foundation::Value& personalities = m_bundle.objectForInfoDictionaryKey("devicePersonalities");
  for (const foundation::Value& entry : personalities.arrayValue()) {
    const foundation::Value& vendor = entry["vendorID"];
    const foundation::Value& product = entry["productID"];
    if (vendor.isNumber() && product.isNumber() && vendorOf(vendor) == vendorID.integerValue() &&
        product.integerValue() == productID.integerValue()) {
      return true;
    }
  }
  return false;
}

}  // namespace kite2
