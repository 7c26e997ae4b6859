// English names of HID usages, as device diagnostics and element records show them. Named
// usages come from the HID usage tables; the others get a text with their numbers.
#include <cstdio>
#include <map>
#include <string>

#include "deviceaccess/Private/Sources/P_HIDCommand/HIDElements.h"

namespace vardausb {

namespace {

using NameTable = std::map<uint32_t, const char*>;

// The map is built on the first call and shared from then on: a function-local static is
// initialised once, even if several threads arrive together, and callers get a const reference.
// The four other table functions of this namespace work the same way.
const NameTable& genericDesktopNames() {
  // The keys leave gaps, for instance 0x03 and 0x3F, and named() turns a miss into numbered text,
  // so 0x03 reads "Generic Desktop Usage 0x3". Keep the keys unique: a second entry with the same
  // key compiles without an error, but the map holds just one of the two.
  static const NameTable names{
      {0x01, "Pointer"}, {0x02, "Mouse"}, {0x04, "Joystick"}, {0x05, "GamePad"}, {0x06, "Keyboard"},
      {0x07, "Keypad"}, {0x08, "Multi-Axis Controller"},
      {0x30, "X-Axis"}, {0x31, "Y-Axis"}, {0x32, "Z-Axis"}, {0x33, "X-Rotation"}, {0x34, "Y-Rotation"},
      {0x35, "Z-Rotation"}, {0x36, "Slider"}, {0x37, "Dial"}, {0x38, "Wheel"}, {0x39, "Hatswitch"},
      {0x3A, "Counted Buffer"}, {0x3B, "Byte Count"}, {0x3C, "Motion Wakeup"}, {0x3D, "Start"}, {0x3E, "Select"},
      {0x40, "X-Velocity"}, {0x41, "Y-Velocity"}, {0x42, "Z-Velocity"}, {0x43, "X-Rotation Velocity"},
      {0x44, "Y-Rotation Velocity"}, {0x45, "Z-Rotation Velocity"}, {0x46, "Vno"},
      {0x80, "System Control"}, {0x81, "System Power Down"}, {0x82, "System Sleep"}, {0x83, "System Wake Up"},
      {0x84, "System Context Menu"}, {0x85, "System Main Menu"}, {0x86, "System App Menu"},
      {0x87, "System Menu Help"}, {0x88, "System Menu Exit"}, {0x89, "System Menu Select"},
      {0x8A, "System Menu Right"}, {0x8B, "System Menu Left"}, {0x8C, "System Menu Up"}, {0x8D, "System Menu Down"},
      {0x90, "DPad Up"}, {0x91, "DPad Down"}, {0x92, "DPad Right"}, {0x93, "DPad Left"},
  };
  // The reference outlives the call because the map is static; with a plain local map callers
  // would be left with a dangling reference.
  return names;
}

// Covers the run 0x48 to 0x4D without a gap. Usages outside it fall to the numbered text, so 0x01
// becomes "LED Usage 0x1".
const NameTable& ledNames() {
  static const NameTable names{
      {0x48, "Red LED"}, {0x49, "Green LED"}, {0x4A, "Amber LED"}, {0x4B, "Generic Indicator LED"},
      {0x4C, "System Suspend LED"}, {0x4D, "External Power LED"},
  };
  return names;
}

// Looked up through namedOrReserved(), which gives a gap in the keys a meaning of its own: 0x02,
// 0x29 and 0x8A come back as "PID Reserved" without a number. Removing an entry therefore takes
// the usage number out of the text along with the name.
const NameTable& physicalInterfaceNames() {
  // Key 0x00 is a real entry, so usage 0 gives "PID Undefined Usage" and not the reserved text.
  static const NameTable names{
      {0x00, "PID Undefined Usage"}, {0x01, "Physical Interface Device"},
      {0x20, "Normal"}, {0x21, "Set Effect Report"}, {0x22, "Effect Block Index"}, {0x23, "Parameter Block Offset"},
      {0x24, "ROM Flag"}, {0x25, "Effect Type"}, {0x26, "ET Constant Force"}, {0x27, "ET Ramp"},
      {0x28, "ET Custom Force Data"},
      {0x30, "ET Square"}, {0x31, "ET Sine"}, {0x32, "ET Triangle"}, {0x33, "ET Sawtooth Up"},
      {0x34, "ET Sawtooth Down"},
      {0x40, "ET Spring"}, {0x41, "ET Damper"}, {0x42, "ET Inertia"}, {0x43, "ET Friction"},
      {0x50, "Duration"}, {0x51, "Sample Period"}, {0x52, "Gain"}, {0x53, "Trigger Button"},
      {0x54, "Trigger Repeat Interval"}, {0x55, "Axes Enable"}, {0x56, "Direction Enable"}, {0x57, "Direction"},
      {0x58, "Type Specific Block Offset"}, {0x59, "Block Type"}, {0x5A, "Set Envelope Report"},
      {0x5B, "Attack Level"}, {0x5C, "Attack Time"}, {0x5D, "Fade Level"}, {0x5E, "Fade Time"},
      {0x5F, "Set Condition Report"}, {0x60, "CP Offset"}, {0x61, "Positive Coefficient"},
      {0x62, "Negative Coefficient"}, {0x63, "Positive Saturation"}, {0x64, "Negative Saturation"},
      {0x65, "Dead Band"}, {0x66, "Download Force Sample"}, {0x67, "Isoch Custom Force Enable"},
      {0x68, "Custom Force Data Report"}, {0x69, "Custom Force Data"}, {0x6A, "Custom Force Vendor Defined Data"},
      {0x6B, "Set Custom Force Report"}, {0x6C, "Custom Force Data Offset"}, {0x6D, "Sample Count"},
      {0x6E, "Set Periodic Report"}, {0x6F, "Offset"}, {0x70, "Magnitude"}, {0x71, "Phase"}, {0x72, "Period"},
      {0x73, "Set Constant Force Report"}, {0x74, "Set Ramp Force Report"}, {0x75, "Ramp Start"},
      {0x76, "Ramp End"}, {0x77, "Effect Operation Report"}, {0x78, "Effect Operation"}, {0x79, "Op Effect Start"},
      {0x7A, "Op Effect Start Solo"}, {0x7B, "Op Effect Stop"}, {0x7C, "Loop Count"}, {0x7D, "Device Gain Report"},
      {0x7E, "Device Gain"}, {0x7F, "PID Pool Report"}, {0x80, "RAM Pool Size"}, {0x81, "ROM Pool Size"},
      {0x82, "ROM Effect Block Count"}, {0x83, "Simultaneous Effects Max"}, {0x84, "Pool Alignment"},
      {0x85, "PID Pool Move Report"}, {0x86, "Move Source"}, {0x87, "Move Destination"}, {0x88, "Move Length"},
      {0x89, "PID Block Load Report"},
      {0x8B, "Block Load Status"}, {0x8C, "Block Load Success"}, {0x8D, "Block Load Full"},
      {0x8E, "Block Load Error"}, {0x8F, "Block Handle"}, {0x90, "PID Block Free Report"},
      {0x91, "Type Specific Block Handle"}, {0x92, "PID State Report"},
      {0x94, "Effect Playing"}, {0x95, "PID Device Control Report"}, {0x96, "PID Device Control"},
      {0x97, "DC Enable Actuators"}, {0x98, "DC Disable Actuators"}, {0x99, "DC Stop All Effects"},
      {0x9A, "DC Device Reset"}, {0x9B, "DC Device Pause"}, {0x9C, "DC Device Continue"},
      {0x9F, "Device Paused"}, {0xA0, "Actuators Enabled"},
      {0xA4, "Safety Switch"}, {0xA5, "Actuator Override Switch"}, {0xA6, "Actuator Power"},
      {0xA7, "Start Delay"}, {0xA8, "Parameter Block Size"}, {0xA9, "Device Managed Pool"},
      {0xAA, "Shared Parameter Blocks"}, {0xAB, "Create New Effect Report"}, {0xAC, "RAM Pool Available"},
  };
  return names;
}

// Power Device page: the names that stand alone; every other named usage carries the page's
// prefix ("Power Device Voltage").
const NameTable& powerDeviceNames() {
  // The prefix is part of the stored literals and the lookup adds nothing, so a new entry has to
  // spell it out. Gaps such as 0x06 or 0x6A read "Power Device Reserved".
  static const NameTable names{
      {0x00, "Power Device Undefined"}, {0x01, "Power Device Name Index"}, {0x02, "Power Device Present Status"},
      {0x03, "Power Device Changed Status"}, {0x04, "Uninterruptible Power Supply"},
      {0x05, "Power Device Power Supply"},
      {0x10, "Power Device Battery System"}, {0x11, "Power Device Battery System ID"}, {0x12, "Battery"},
      {0x13, "Power Device Battery ID"}, {0x14, "Power Device Charger"}, {0x15, "Power Device Charger ID"},
      {0x16, "Power Device Power Converter"}, {0x17, "Power Device Power Converter ID"},
      {0x18, "Power Device Outlet System"}, {0x19, "Power Device Outlet System ID"}, {0x1A, "Power Device Input"},
      {0x1B, "Power Device Input ID"}, {0x1C, "Power Device Output"}, {0x1D, "Power Device Output ID"},
      {0x1E, "Power Device Flow"}, {0x1F, "Power Device Flow ID"}, {0x20, "Power Device Outlet"},
      {0x21, "Power Device Outlet ID"}, {0x22, "Power Device Gang"}, {0x23, "Power Device Gang ID"},
      {0x24, "Power Device Power Summary"}, {0x25, "Power Device Power Summary ID"},
      {0x30, "Power Device Voltage"}, {0x31, "Power Device Current"}, {0x32, "Power Device Frequency"},
      {0x33, "Power Device Apparent Power"}, {0x34, "Power Device Active Power"},
      {0x35, "Power Device Percent Load"}, {0x36, "Power Device Temperature"}, {0x37, "Power Device Humidity"},
      {0x38, "Power Device Bad Count"},
      {0x40, "Power Device Config Voltage"}, {0x41, "Power Device Config Current"},
      {0x42, "Power Device Config Frequency"}, {0x43, "Power Device Config Apparent Power"},
      {0x44, "Power Device Config Active Power"}, {0x45, "Power Device Config Percent Load"},
      {0x46, "Power Device Config Temperature"}, {0x47, "Power Device Config Humidity"},
      {0x50, "Power Device Switch On Control"}, {0x51, "Power Device Switch Off Control"},
      {0x52, "Power Device Toggle Control"}, {0x53, "Power Device Low Voltage Transfer"},
      {0x54, "Power Device High Voltage Transfer"}, {0x55, "Power Device Delay Before Reboot"},
      {0x56, "Power Device Delay Before Startup"}, {0x57, "Power Device Delay Before Shutdown"},
      {0x60, "Power Device Test"}, {0x61, "Power Device Module Reset"}, {0x62, "Power Device Audible Alarm Control"},
      {0x63, "Power Device Present"}, {0x64, "Power Device Good"}, {0x65, "Power Device Internal Failure"},
      {0x66, "Power Device Voltage Out Of Range"}, {0x67, "Power Device Frequency Out Of Range"},
      {0x68, "Power Device Overload"}, {0x69, "Power Device Over Charged"},
      {0x6B, "Power Device Shutdown Requested"}, {0x6C, "Power Device Shutdown Imminent"},
      {0x6D, "Power Device Reserved State"}, {0x6E, "Power Device Switch On/Off"}, {0x6F, "Power Device Switchable"},
      {0x70, "Power Device Used"}, {0x71, "Power Device Boost"}, {0x72, "Power Device Buck"},
      {0x73, "Power Device Initialized"},
      {0xFD, "Power Device Manufacturer"}, {0xFE, "Power Device Product"}, {0xFF, "Power Device Serial Number"},
  };
  return names;
}

// The page's prefix is stored in the literals here too, apart from the SMB entries 0x01 to 0x09,
// which stand without it.
const NameTable& batterySystemNames() {
  // The highest key is 0xF1. As namedOrReserved() looks in the table before it checks its limit,
  // an entry above 0xFF would be found without changing the limit that HIDGetUsageName() passes.
  static const NameTable names{
      {0x00, "Battery System Undefined"}, {0x01, "SMB Mode"}, {0x02, "SMB Status"}, {0x03, "SMB Alarm Warning"},
      {0x04, "SMB Charger Mode"}, {0x05, "SMB Charger Status"}, {0x06, "SMB Charger Spec Info"},
      {0x07, "SMB Selector State"}, {0x08, "SMB Selector Presets"}, {0x09, "SMB Selector Info"},
      {0x10, "Battery System Optional Mfg Function 1"}, {0x11, "Battery System Optional Mfg Function 2"},
      {0x12, "Battery System Optional Mfg Function 3"}, {0x13, "Battery System Optional Mfg Function 4"},
      {0x14, "Battery System Optional Mfg Function 5"}, {0x15, "Battery System Connection To SMBus"},
      {0x16, "Battery System Output Connection"}, {0x17, "Battery System Charger Connection"},
      {0x18, "Battery System Battery Insertion"}, {0x19, "Battery System Use Next"},
      {0x1A, "Battery System OK To Use"}, {0x1B, "Battery System Battery Supported"},
      {0x1C, "Battery System Selector Revision"}, {0x1D, "Battery System Charging Indicator"},
      {0x28, "Battery System Manufacturer Access"}, {0x29, "Battery System Remaining Capacity Limit"},
      {0x2A, "Battery System Remaining Time Limit"}, {0x2B, "Battery System At Rate"},
      {0x2C, "Battery System Capacity Mode"}, {0x2D, "Battery System Broadcast To Charger"},
      {0x2E, "Battery System Primary Battery"}, {0x2F, "Battery System Charge Controller"},
      {0x40, "Battery System Terminate Charge"}, {0x41, "Battery System Terminate Discharge"},
      {0x42, "Battery System Below Remaining Capacity Limit"}, {0x43, "Battery System Remaining Time Limit Expired"},
      {0x44, "Battery System Charging"}, {0x45, "Battery System Discharging"}, {0x46, "Battery System Fully Charged"},
      {0x47, "Battery System Fully Discharged"}, {0x48, "Battery System Conditioning Flag"},
      {0x49, "Battery System At Rate OK"}, {0x4A, "Battery System SMB Error Code"},
      {0x4B, "Battery System Need Replacement"},
      {0x60, "Battery System At Rate Time To Full"}, {0x61, "Battery System At Rate Time To Empty"},
      {0x62, "Battery System Average Current"}, {0x63, "Battery System Max Error"},
      {0x64, "Battery System Relative State Of Charge"}, {0x65, "Battery System Absolute State Of Charge"},
      {0x66, "Battery System Remaining Capacity"}, {0x67, "Battery System Full Charge Capacity"},
      {0x68, "Battery System Run Time To Empty"}, {0x69, "Battery System Average Time To Empty"},
      {0x6A, "Battery System Average Time To Full"}, {0x6B, "Battery System Cycle Count"},
      {0x80, "Battery System Batt Pack Model Level"}, {0x81, "Battery System Internal Charge Controller"},
      {0x82, "Battery System Primary Battery Support"}, {0x83, "Battery System Design Capacity"},
      {0x84, "Battery System Specification Info"}, {0x85, "Battery System Manufacturer Date"},
      {0x86, "Battery System Serial Number"}, {0x87, "Battery System Manufacturer Name Index"},
      {0x88, "Battery System Device Name Index"}, {0x89, "Battery System Device Chemistry Index"},
      {0x8A, "Battery System Manufacturer Data"}, {0x8B, "Battery System Rechargeable"},
      {0x8C, "Battery System Warning Capacity Limit"}, {0x8D, "Battery System Capacity Granularity 1"},
      {0x8E, "Battery System Capacity Granularity 2"}, {0x8F, "Battery System OEM Information Index"},
      {0xC0, "Battery System Inhibit Charge"}, {0xC1, "Battery System Enable Polling"},
      {0xC2, "Battery System Reset To Zero"},
      {0xD0, "Battery System AC Present"}, {0xD1, "Battery System Battery Present"},
      {0xD2, "Battery System Power Fail"}, {0xD3, "Battery System Alarm Inhibited"},
      {0xD4, "Battery System Thermistor Under Range"}, {0xD5, "Battery System Thermistor Hot"},
      {0xD6, "Battery System Thermistor Cold"}, {0xD7, "Battery System Thermistor Over Range"},
      {0xD8, "Battery System Voltage Out Of Range"}, {0xD9, "Battery System Current Out Of Range"},
      {0xDA, "Battery System Current Not Regulated"}, {0xDB, "Battery System Voltage Not Regulated"},
      {0xDC, "Battery System Master Mode"},
      {0xF0, "Battery System Charger Selector Support"}, {0xF1, "Battery System Charger Spec"},
  };
  return names;
}

// Fills a printf pattern with one or two numbers. The parameters are unsigned long because the
// patterns use the l length modifier: a uint32_t is widened at this call, while handing it
// straight to snprintf would mismatch %lx where long has 64 bits. A pattern with one conversion
// leaves b unused, as printf functions ignore surplus arguments.
std::string format(const char* pattern, unsigned long a, unsigned long b = 0) {
  // The longest text built from a 32-bit usage is "Alphanumeric Display Usage 0x" with eight hex
  // digits, 37 characters, so 64 leaves room.
  char text[64];
  // At most 63 characters and the terminating zero are written, so a longer pattern would be cut
  // short and not run past the array.
  std::snprintf(text, sizeof text, pattern, a, b);
  // The std::string return type copies the characters out before the local array goes away.
  return text;
}

// The named usage, or the page's text for the others.
std::string named(const NameTable& names, uint32_t usage, const char* otherwise) {
  // The stored char pointer is turned into a new std::string here, so the caller owns its text and
  // cannot alter the table through it.
  if (auto it = names.find(usage); it != names.end()) return it->second;
  // The pattern should hold one conversion for an unsigned long; a second one would print the 0
  // that format() passes by default. LED usage 0x10 misses its table and gives "LED Usage 0x10".
  return format(otherwise, usage);
}

// Splits the unnamed usages in two. Those up to and including lastReserved get the fixed text,
// which is returned as it stands and not used as a pattern; higher ones get the pattern with their
// number. With a limit of 0xFF, an unnamed 0xFF would still be reserved and 0x100 is the first
// numbered one.
std::string namedOrReserved(const NameTable& names, uint32_t usage, uint32_t lastReserved, const char* reserved,
                            const char* above) {
  // The table has to come first because named usages lie below the limit as well. Testing the
  // limit first would turn usage 0x30 of page 0x84 from "Power Device Voltage" into "Power Device
  // Reserved".
  if (auto it = names.find(usage); it != names.end()) return it->second;
  return usage <= lastReserved ? std::string(reserved) : format(above, usage);
}

}  // namespace

// Chooses by page first, since a usage number has a meaning only within its page: 0x30 is "X-Axis"
// on page 0x01, "Button #48" on page 0x09 and "Power Device Voltage" on page 0x84. Unknown pages
// and usages yield a text too, so callers have no error to handle. hidGetElementInfo() uses the
// result for elements that bring no name of their own.
std::string HIDGetUsageName(uint32_t usagePage, uint32_t usage) {
  switch (usagePage) {
    // hidAddElement() drops page 0 unless the element is a collection, so in the element tree this
    // text can only name a collection.
    case 0x00: return format("Undefined Page, Usage 0x%lx", usage);
    // Of this page, hidAddElement() keeps plain elements only from 0x30 to 0x39, and the table
    // names all of these. Other usages reach this case through collections, such as 0x06,
    // "Keyboard".
    case 0x01: return named(genericDesktopNames(), usage, "Generic Desktop Usage 0x%lx");
    // Pages without a table show the bare usage in lower-case hex without padding: 0xBA gives
    // "Simulation Usage 0xba".
    case 0x02: return format("Simulation Usage 0x%lx", usage);
    case 0x03: return format("VR Usage 0x%lx", usage);
    case 0x04: return format("Sport Usage 0x%lx", usage);
    case 0x05: return format("Game Usage 0x%lx", usage);
    case 0x07: return format("Keyboard Usage 0x%lx", usage);
    case 0x08: return named(ledNames(), usage, "LED Usage 0x%lx");
    // The one decimal pattern, because a button's usage is its number: usage 10 gives "Button
    // #10", where hex would show "a".
    case 0x09: return format("Button #%ld", usage);
    // No 0x is printed in front of the hex digits here, so usage 0x10 reads "Ordinal Instance 10".
    case 0x0A: return format("Ordinal Instance %lx", usage);
    case 0x0B: return format("Telephony Usage 0x%lx", usage);
    case 0x0C: return format("Consumer Usage 0x%lx", usage);
    case 0x0D: return format("Digitizer Usage 0x%lx", usage);
    case 0x0F:
      // The limit takes in all 16-bit usages, so the numbered pattern starts at 0x10000: 0x9D
      // gives "PID Reserved", 0x10000 gives "PID Usage 0x10000".
      return namedOrReserved(physicalInterfaceNames(), usage, 0xFFFF, "PID Reserved", "PID Usage 0x%lx");
    case 0x10: return format("Unicode Usage 0x%lx", usage);
    case 0x14: return format("Alphanumeric Display Usage 0x%lx", usage);
    case 0x84:
      // With the lower limit of 0xFF, 0x100 already keeps its number and reads "Power Device Usage
      // 0x100".
      return namedOrReserved(powerDeviceNames(), usage, 0xFF, "Power Device Reserved", "Power Device Usage 0x%lx");
    case 0x85:
      // The limit is that of page 0x84; the first usage above it reads "Battery System Usage
      // 0x100".
      return namedOrReserved(batterySystemNames(), usage, 0xFF, "Power Device Reserved",
                             "Battery System Usage 0x%lx");
    case 0x8C: return format("Bar Code Scanner Usage 0x%lx", usage);
    case 0x8D: return format("Scale Usage 0x%lx", usage);
    case 0x90: return format("Camera Control Usage 0x%lx", usage);
    case 0x91: return format("Arcade Usage 0x%lx", usage);
    default:
      // Pages without a case, such as 0x06, keep both numbers because the text has no page name to
      // tell them apart: usage 0x20 of that page gives "Page: 0x6, Usage: 0x20". This is the one
      // pattern that needs the second argument of format().
      if (usagePage <= 0xFF00) return format("Page: 0x%lx, Usage: 0x%lx", usagePage, usage);
      // The page number is left out, so usage 2 gives "Vendor Defined Usage 0x2" on page 0xFF01
      // and on page 0xFF02 alike. A negative page, cast to unsigned by hidGetElementInfo(), ends
      // up here too.
      return format("Vendor Defined Usage 0x%lx", usage);
  }
}

}  // namespace vardausb
