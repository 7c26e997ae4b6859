// The Tarn handset's input reports (one-byte codes with a sequence byte, the firmware version's
// bytes), as its handset object reads them.
// (The control center with the handset plugged in is kept between inputs: fuzz/support/HandsetRig.h.)
#include "fuzz/support/FuzzTarget.h"
#include "fuzz/support/HandsetRig.h"

KAVRO_FUZZ_TARGET(tarn_reports) {
  kavro::fuzz::HandsetRig::forModel({"Tarn", 7, {0, 0, 0, 0, 0, 0, 0}}).play(data, size);
  return 0;
}
