// Which handset families are attached: each handset is a USB audio device whose unique id holds
// its family's name. Counted over the devices that have output channels.
#pragma once

#include <cstdint>

namespace setup {

// Sets both counts to 0, then counts each output device whose unique id holds one of the family
// names, tested in a fixed order (the first found decides): "Kite-1 USB Phone", "kite.2", "LUMA",
// "Tarn", "KT-71.1", "KT-71.2", "LM-40"; "kite.2" counts for the console, the others for the
// control center. An unreadable device list counts nothing; a device whose unique id or stream
// configuration cannot be read is skipped.
void getDeviceUIDList(int32_t* kvhCount, int32_t* kite2Count);

}  // namespace setup
