/*
 * Plugs in simulated handsets and checks which of them HIDManager reports as present, depending on
 * the bundle it is given.
 */
#include <gtest/gtest.h>

#include "console/HIDManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UsbIdentity.h"
#include "platform/sim/iokit/SimulatedRegistry.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"
#include "tests/support/TestEnvironment.h"

using kite2::HIDManager;

// Each extra handset changes one identifier, the product or the vendor, so matching that ignored
// either one would let an extra device into the list.
TEST(ConsoleManager, TheBundlesPersonalitiesAcceptTheHandsetAlone) {
  foundation::Clock::useVirtual();
  auto handset = displayhandset::DisplayHandset::plug();
  displayhandset::DisplayHandset::Options otherProduct;
  otherProduct.productID = 0x0E22;
  auto other = displayhandset::DisplayHandset::plug(otherProduct);
  displayhandset::DisplayHandset::Options otherVendor;
  otherVendor.vendorID = static_cast<uint16_t>(foundation::usbVendorID() + 1);
  auto foreign = displayhandset::DisplayHandset::plug(otherVendor);

  // Registering returns the devices already present, so the callback has nothing to do here.
  HIDManager manager(HIDManager::kUsagePage, HIDManager::kUsage, foundation::Bundle(KITE2_BUNDLE_DIR));
  auto present = manager.registerDeviceNotification([](const std::any&, const std::vector<uint32_t>&, uint8_t) {});
  ASSERT_TRUE(present);
  EXPECT_EQ(*present, std::vector<uint32_t>{handset->deviceRef()});

  // The usage page and usage are the same as above; the bundle alone differs, so it accounts for
  // the empty list.
  HIDManager withoutList(HIDManager::kUsagePage, HIDManager::kUsage,
                         foundation::Bundle(kavro::test::TestEnvironment::home()));
  EXPECT_TRUE(withoutList.registerDeviceNotification({})->empty());
}
