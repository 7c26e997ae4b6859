#include "simulators/handsets/kite1v2/Kite1v2Handset.h"

namespace handsets {

Kite1v2Handset::Kite1v2Handset(uint32_t locationID)
    : VD40800Handset(kProductName, kProductID, locationID) {}

}  // namespace handsets
