#include "simulators/handsets/luma/LumaHandset.h"

namespace handsets {

LumaHandset::LumaHandset(uint32_t locationID)
    : SimulatedHandset({kProductName, kProductID, locationID, {{0x0B, 0x01}}}) {}

}  // namespace handsets
