// The LUMA handset's 16-byte input reports (volume bits and framed messages: features, keypad,
// switches), as its handset object reads them.
// (The control center with the handset plugged in is kept between inputs: fuzz/support/HandsetRig.h.)
#include "fuzz/support/FuzzTarget.h"
#include "fuzz/support/HandsetRig.h"

KAVRO_FUZZ_TARGET(luma_reports) {
  kavro::fuzz::HandsetRig::forModel({"LUMA", 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}).play(data, size);
  return 0;
}
