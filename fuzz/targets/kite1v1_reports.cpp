// The Kite-1 first version's input reports (code and rolling counter), as its handset object reads them.
// (The control center with the handset plugged in is kept between inputs: fuzz/support/HandsetRig.h.)
#include "fuzz/support/FuzzTarget.h"
#include "fuzz/support/HandsetRig.h"

KAVRO_FUZZ_TARGET(kite1v1_reports) {
  kavro::fuzz::HandsetRig::forModel({"Kite-1v1", 7, {0, 0, 0, 0, 0, 0, 0}}).play(data, size);
  return 0;
}
