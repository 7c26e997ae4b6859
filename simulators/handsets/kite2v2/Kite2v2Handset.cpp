#include "simulators/handsets/kite2v2/Kite2v2Handset.h"

namespace handsets {

Kite2v2Handset::Kite2v2Handset(uint32_t locationID)
    : VD40800Handset(kProductName, kProductID, locationID) {}

}  // namespace handsets
