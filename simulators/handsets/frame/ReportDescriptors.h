// The report descriptors the simulated handsets' HID interfaces carry, as real ones do: what a
// HID backend of the machine reads to learn an interface's usage, reports and elements.
#pragma once

#include <cstdint>
#include <vector>

namespace handsets {

// An application collection of the telephony page (usage 1) with one input and one output
// report of `bytes` bytes, no report ids: the handsets that speak fixed-size reports.
std::vector<uint8_t> telephonyReportsDescriptor(uint8_t bytes);

// A vendor-page (0xFF00) application collection: the VD40800 chip's key interface (usage 1, a
// 4-byte input report) and its command interface (usage 2, a 64-byte output report).
std::vector<uint8_t> vd40800KeysDescriptor();
std::vector<uint8_t> vd40800CommandsDescriptor();

// The consumer page (usage 1): one 16-byte input and one 16-byte output element of usage 0,
// each a byte buffer (the older display handset).
std::vector<uint8_t> registerBufferDescriptor();

}  // namespace handsets
