// The Kite-1 second version's key reports from the VD40800 chip's key interface, through the chip's
// framework into the handset object (key matrix, held keys, long presses).
// (The control center with the handset plugged in is kept between inputs: fuzz/support/HandsetRig.h.)
#include "fuzz/support/FuzzTarget.h"
#include "fuzz/support/HandsetRig.h"

KAVRO_FUZZ_TARGET(kite1v2_keys) {
  kavro::fuzz::HandsetRig::forModel({"Kite-1v2", 4, {0x4B, 0x00, 0, 0}}).play(data, size);
  return 0;
}
