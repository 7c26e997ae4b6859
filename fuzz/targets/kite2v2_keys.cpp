// The screen handset's key reports from the VD40800 chip's key interface, through the chip's
// framework into the handset object and on to its screens (menus, number entry, drawing).
// (The control center with the handset plugged in is kept between inputs: fuzz/support/HandsetRig.h.)
#include "fuzz/support/FuzzTarget.h"
#include "fuzz/support/HandsetRig.h"

KAVRO_FUZZ_TARGET(kite2v2_keys) {
  kavro::fuzz::HandsetRig::forModel({"Kite-2v2", 4, {0x4B, 0x00, 0, 0}}).play(data, size);
  return 0;
}
