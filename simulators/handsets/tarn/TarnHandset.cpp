#include "simulators/handsets/tarn/TarnHandset.h"

namespace handsets {

TarnHandset::TarnHandset(uint32_t locationID)
    : SimulatedHandset({kProductName, kProductID, locationID, {{0x0B, 0x01}}}) {}

}  // namespace handsets
