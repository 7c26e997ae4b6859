/*
 * Reads the element descriptions of a HID device into a tree, opens the device and exchanges
 * reports with it through an input queue and an output transaction. initWithDeviceRef() builds the
 * tree, start() opens the device and searches the tree for the elements to queue, and stop() takes
 * them off and closes. Sending and receiving use what start() left in m_recDevice, so they belong
 * between those two calls. m_elementStore owns the records; the tree links and the element lists
 * are plain pointers into it.
 */
#include "deviceaccess/Private/Sources/P_HIDCommand/P_HIDCommand.h"

#include <algorithm>
#include <cstring>

#include "platform/iokit/HIDTypes.h"
#include "platform/iokit/Service.h"

namespace vardausb {

using iokit::IOReturn;
using iokit::kIOReturnSuccess;

namespace {

constexpr int kOpenAttempts = 10;
constexpr uint32_t kQueueDepth = 50;
constexpr int32_t kConsumerPage = 12;
constexpr int32_t kGenericDesktopPage = 1;
constexpr int32_t kButtonPage = 9;

// A missing key reads as 0. hidAddElement() builds on this: an element without a type gets type 0
// and is dropped.
int32_t integerOf(const foundation::Dictionary& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? 0 : static_cast<int32_t>(it->second.integerValue());
}

uint8_t flagOf(const foundation::Dictionary& d, const char* key) {
  auto it = d.find(key);
  return it != d.end() && it->second.boolValue() ? 1 : 0;
}

}  // namespace

// Works with or without an earlier stop(), since hidCloseReleaseInterface() skips whatever is
// already reset.
P_HIDCommand::~P_HIDCommand() {
  hidCloseReleaseInterface();
  hidDisposeDeviceElements();
}

// Returns false if the service or its properties cannot be had, and also if there is no "Product"
// entry. In that last case the tree and the ids are already filled in, so false does not mean an
// empty record.
bool P_HIDCommand::initWithDeviceRef(uint32_t deviceRef) {
  m_deviceRef = deviceRef;
  m_addAsChild = true;
  m_recDevice = RecDevice{};
  m_elementStore.clear();

  iokit::Service service = iokit::Service::fromRef(deviceRef);
  foundation::Dictionary properties;
  if (!service || service.properties(properties) != kIOReturnSuccess) return false;
  RecElement* current = nullptr;
  hidGetCollectionElements(properties, &current);

  auto copy = [&](const char* key, foundation::Value& into) {
    if (auto it = properties.find(key); it != properties.end()) into = it->second;
  };
  copy("VendorID", m_recDevice.vendorID);
  copy("ProductID", m_recDevice.productID);
  copy("LocationID", m_recDevice.locID);
  auto product = properties.find("Product");
  if (product == properties.end()) return false;
  m_recDevice.productName = product->second.stringValue();
  return true;
}

// --- the element tree ---

void P_HIDCommand::hidGetCollectionElements(const foundation::Dictionary& properties, RecElement** current) {
  if (auto it = properties.find(iokit::kIOHIDElementKey); it != properties.end()) hidGetElements(it->second, current);
}

// hidAddElement() moves current on to the record it has just added, which chains the entries of
// one array as siblings in their order. A value that is no array and items that are no
// dictionaries are passed over.
void P_HIDCommand::hidGetElements(const foundation::Value& elements, RecElement** current) {
  if (!elements.isArray()) return;
  for (const foundation::Value& item : elements.arrayValue()) {
    if (item.isDictionary()) hidAddElement(item.dictionaryValue(), current);
  }
}

// Records one element, links it to *current and descends into a collection. m_addAsChild carries
// the choice of link through the recursion: true hangs the record below *current, false puts it
// beside. A collection A holding B and C, followed by D, gives A->child = B, B->sibling = C and
// A->sibling = D.
void P_HIDCommand::hidAddElement(const foundation::Dictionary& element, RecElement** current) {
  const auto type = static_cast<uint32_t>(integerOf(element, iokit::kIOHIDElementTypeKey));
  const int32_t usagePage = integerOf(element, "UsagePage");
  const int32_t usage = integerOf(element, "Usage");

  // Elements without a record leave m_addAsChild as it is, so the first accepted element of a
  // collection becomes its child even after dropped ones.
  if (type == 0) return;
  // Collections bypass the usage filter, because dropping one would lose the elements below it.
  // Generic Desktop elements pass only from 0x30 to 0x39, the range the counters below sort; 0x3D
  // gets no record.
  if (type != iokit::kIOHIDElementTypeCollection) {
    if (usagePage == 0) return;
    if (usagePage == kGenericDesktopPage && (usage < 0x30 || usage > 0x39)) return;
  }

  auto owned = std::make_unique<RecElement>();
  RecElement* record = owned.get();
  // Moving the unique_ptr leaves the record at its address, so record and the tree links stay
  // valid when the vector grows.
  m_elementStore.push_back(std::move(owned));
  record->type = type;
  record->usagePage = usagePage;
  record->usage = usage;
  hidGetElementInfo(element, record);

  if (type != iokit::kIOHIDElementTypeCollection) {
    if (usagePage == kGenericDesktopPage) {
      // After the filter above this test covers 0x30 to 0x35, and the last else can only be 0x39.
      if (usage <= 0x35) ++m_recDevice.axis;
      else if (usage == 0x36) ++m_recDevice.sliders;
      else if (usage == 0x37) ++m_recDevice.dials;
      else if (usage == 0x38) ++m_recDevice.wheels;
      else ++m_recDevice.hats;
    } else if (usagePage == kButtonPage) {
      ++m_recDevice.buttons;
    }
  }
  ++m_recDevice.totalElements;
  switch (type) {
    case iokit::kIOHIDElementTypeOutput: ++m_recDevice.outputs; break;
    case iokit::kIOHIDElementTypeFeature: ++m_recDevice.features; break;
    case iokit::kIOHIDElementTypeCollection: ++m_recDevice.collections; break;
    default:
      if (type >= 1 && type <= 4) ++m_recDevice.inputs;
  }

  if (RecElement* at = *current) {
    if (m_addAsChild) {
      while (at->child) at = at->child;
      at->child = record;
    } else {
      while (at->sibling) at = at->sibling;
      at->sibling = record;
    }
    record->previous = at;
  } else {
    m_recDevice.pListElements = record;
  }
  *current = record;

  if (type == iokit::kIOHIDElementTypeCollection) {
    m_addAsChild = true;
    RecElement* inside = record;  // the caller's current element stays at the collection
    hidGetCollectionElements(element, &inside);
  }
  // Needed after the descent as well: an empty collection leaves the flag true, and the next
  // element would be linked inside it and not beside it.
  m_addAsChild = false;
}

void P_HIDCommand::hidGetElementInfo(const foundation::Dictionary& element, RecElement* record) {
  record->cookie = static_cast<uint32_t>(integerOf(element, iokit::kIOHIDElementCookieKey));
  record->min = integerOf(element, "Min");
  record->max = integerOf(element, "Max");
  record->scaledMin = integerOf(element, "ScaledMin");
  record->scaledMax = integerOf(element, "ScaledMax");
  record->size = integerOf(element, iokit::kIOHIDElementSizeKey);
  record->isRelative = flagOf(element, "IsRelative");
  record->isWrapping = flagOf(element, "IsWrapping");
  record->isNonLinear = flagOf(element, "IsNonLinear");
  record->hasPreferredState = flagOf(element, "HasPreferredState");
  record->hasNullState = flagOf(element, "HasNullState");
  record->unit = integerOf(element, "Unit");
  record->unitExponent = integerOf(element, "UnitExponent");
  // With Min 0 and Max 255 the pair starts as 255 and 0, and a first reading of 40 in
  // hidGetElementValue() makes both 40.
  record->calibrationMin = record->max;
  record->calibrationMax = record->min;
  record->userMin = 0;
  record->userMax = 255;

  if (auto it = element.find("Name"); it != element.end()) record->name = it->second.stringValue();
  if (record->name.empty()) {
    record->name = HIDGetUsageName(static_cast<uint32_t>(record->usagePage), static_cast<uint32_t>(record->usage));
  }
  if (record->name.empty()) record->name = "Element";
  if (record->name.size() > 255) record->name.resize(255);
}

void P_HIDCommand::hidDisposeDeviceElements() {
  // The plain pointers are dropped before the store frees the records they point to.
  m_recDevice.pListElements = nullptr;
  m_recDevice.queueElements.clear();
  m_recDevice.outputElements.clear();
  m_elementStore.clear();
}

// Searches depth first, a record before its children and these before its next sibling.
// elementCount is the number of matches to skip, shared by all levels: 0 returns the first match,
// 2 the third. A hit leaves it at -1, so set it again before another search.
RecElement* P_HIDCommand::getElement(RecElement* from, int32_t usagePage, int32_t usage, uint32_t type,
                                     int8_t* elementCount) {
  for (RecElement* e = from; e; e = e->sibling) {
    if (e->type == type && e->usagePage == usagePage && e->usage == usage && --*elementCount == -1) return e;
    if (RecElement* found = getElement(e->child, usagePage, usage, type, elementCount)) return found;
  }
  return nullptr;
}

// --- opening and closing ---

bool P_HIDCommand::start() {
  IOReturn status = hidCreateOpenDeviceInterface(m_deviceRef);
  bool found = false;
  queueElement(m_recDevice.pListElements, &found);
  queueOutputElement(m_recDevice.pListElements);
  // The opening alone decides the result; a device without a matching element still counts as
  // started.
  return status == kIOReturnSuccess;
}

// The elements come off first, because the dequeue calls need the interface, queue and transaction
// that closing releases.
void P_HIDCommand::stop() {
  removeOutputElementFromQueue();
  removeElementFromQueue();
  hidCloseReleaseInterface();
}

IOReturn P_HIDCommand::hidCreateOpenDeviceInterface(uint32_t deviceRef) {
  if (!m_recDevice.interface) {
    IOReturn status = iokit::kIOReturnError;
    m_recDevice.interface = iokit::HIDDeviceInterface::create(iokit::Service::fromRef(deviceRef), &status);
    if (!m_recDevice.interface) return status != kIOReturnSuccess ? status : iokit::kIOReturnError;
  }
  IOReturn result = iokit::kIOReturnNotOpen;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    result = m_recDevice.interface->open(iokit::kIOHIDOptionsTypeNone);
    // Another client holding the device alone will not let go soon: no point in waiting.
    if (result == kIOReturnSuccess || result == iokit::kIOReturnExclusiveAccess) break;
    foundation::Clock::sleepFor(m_openRetryInterval);
  }
  if (result != kIOReturnSuccess) return result;

  // A null queue is no error here: opening goes on, and hidQueueElement() answers with
  // kIOReturnError later.
  m_recDevice.queue = m_recDevice.interface->allocQueue();
  if (m_recDevice.queue) {
    if (IOReturn status = m_recDevice.queue->create(0, kQueueDepth); status != kIOReturnSuccess) return status;
  }
  m_recDevice.outputTransaction = m_recDevice.interface->allocOutputTransaction();
  if (m_recDevice.outputTransaction) return m_recDevice.outputTransaction->create();
  return kIOReturnSuccess;
}

// Releases in reverse order of creation, as the transaction and the queue were allocated from the
// interface. The pointers are reset, so a second call finds nothing to do.
void P_HIDCommand::hidCloseReleaseInterface() {
  if (m_recDevice.outputTransaction) {
    m_recDevice.outputTransaction->dispose();
    m_recDevice.outputTransaction.reset();
  }
  if (m_recDevice.queue) {
    m_recDevice.queue->stop();
    m_recDevice.queue->dispose();
    m_recDevice.queue.reset();
  }
  if (m_recDevice.interface) {
    m_recDevice.interface->close();
    m_recDevice.interface.reset();
  }
}

// --- elements on the queue and the transaction ---

IOReturn P_HIDCommand::hidQueueElement(RecElement* element) {
  if (!element) return iokit::kIOReturnBadArgument;
  auto& queue = m_recDevice.queue;
  if (!m_recDevice.interface || !queue) return iokit::kIOReturnError;
  // The queue is stopped while its set of elements changes and started again afterwards;
  // hasElement() keeps a cookie from being added twice.
  IOReturn status = queue->stop();
  if (status == kIOReturnSuccess && !queue->hasElement(element->cookie)) status = queue->addElement(element->cookie, 0);
  if (status != kIOReturnSuccess) return status;
  return queue->start();
}

IOReturn P_HIDCommand::hidDequeueElement(RecElement* element) {
  if (!element) return iokit::kIOReturnBadArgument;
  auto& queue = m_recDevice.queue;
  // Without a queue there is nothing to remove, so this is success, unlike in hidQueueElement().
  if (!m_recDevice.interface || !queue) return kIOReturnSuccess;
  IOReturn status = queue->stop();
  if (status == kIOReturnSuccess && queue->hasElement(element->cookie)) status = queue->removeElement(element->cookie);
  if (status != kIOReturnSuccess) return status;
  return queue->start();
}

IOReturn P_HIDCommand::hidQueueOutputElement(RecElement* element) {
  if (!element) return iokit::kIOReturnBadArgument;
  auto& transaction = m_recDevice.outputTransaction;
  if (!m_recDevice.interface || !transaction) return iokit::kIOReturnError;
  if (transaction->hasElement(element->cookie)) return kIOReturnSuccess;
  return transaction->addElement(element->cookie);
}

IOReturn P_HIDCommand::hidDequeueOutputElement(RecElement* element) {
  if (!element) return iokit::kIOReturnBadArgument;
  auto& transaction = m_recDevice.outputTransaction;
  if (m_recDevice.interface && transaction && transaction->hasElement(element->cookie)) {
    return transaction->removeElement(element->cookie);
  }
  return kIOReturnSuccess;
}

// Queues a single element, the first match in tree order that the queue accepts. A refused match
// does not end the search; found ends the loops at all levels.
void P_HIDCommand::queueElement(RecElement* element, bool* found) {
  for (RecElement* e = element; e && !*found; e = e->sibling) {
    if (e->type == iokit::kIOHIDElementTypeInput_Misc && e->usagePage == kConsumerPage && e->usage == 0 &&
        hidQueueElement(e) == kIOReturnSuccess) {
      m_recDevice.queueElements.push_back(e);
      *found = true;
      return;
    }
    queueElement(e->child, found);
  }
}

// Collects all accepted matches, where queueElement() stops at one; hidSetElementValue() writes to
// the first in the list.
void P_HIDCommand::queueOutputElement(RecElement* element) {
  for (RecElement* e = element; e; e = e->sibling) {
    if (e->type == iokit::kIOHIDElementTypeOutput && e->usagePage == kConsumerPage && e->usage == 0 &&
        hidQueueOutputElement(e) == kIOReturnSuccess) {
      m_recDevice.outputElements.push_back(e);
    }
    queueOutputElement(e->child);
  }
}

void P_HIDCommand::removeElementFromQueue() {
  auto& list = m_recDevice.queueElements;
  for (auto it = list.rbegin(); it != list.rend(); ++it) hidDequeueElement(*it);
  list.clear();
}

void P_HIDCommand::removeOutputElementFromQueue() {
  auto& list = m_recDevice.outputElements;
  for (auto it = list.rbegin(); it != list.rend(); ++it) hidDequeueOutputElement(*it);
  list.clear();
}

// --- reports ---

IOReturn P_HIDCommand::hidSetElementValue(const uint8_t* report, size_t length) {
  if (m_recDevice.outputElements.empty() || !m_recDevice.outputTransaction) return iokit::kIOReturnError;
  const RecElement* element = m_recDevice.outputElements.front();
  // The size is in bits: 256 gives 32 bytes, so a 64-byte report is cut to its first 32 and a
  // 16-byte one is refused. max() keeps a negative size from becoming a huge size_t.
  const size_t bytes = static_cast<size_t>(std::max(element->size, 0)) / 8;
  if (!report || length < bytes) return iokit::kIOReturnBadArgument;
  iokit::HIDEvent event;
  event.type = element->type;
  event.elementCookie = element->cookie;
  event.value = 0;
  event.longValue.assign(report, report + bytes);
  IOReturn status = m_recDevice.outputTransaction->setElementValue(element->cookie, std::move(event));
  if (status != kIOReturnSuccess) return status;
  return m_recDevice.outputTransaction->commit(foundation::Clock::duration::zero());
}

IOReturn P_HIDCommand::hidGetElementValueAndCookie(uint8_t* buffer, size_t length, uint32_t* cookie,
                                                  size_t* readLength) {
  if (!m_recDevice.queue) return iokit::kIOReturnNoDevice;
  iokit::HIDEvent event;
  if (IOReturn status = m_recDevice.queue->getNextEvent(event); status != kIOReturnSuccess) return status;
  if (cookie) *cookie = event.elementCookie;
  size_t written = 0;
  if (!event.longValue.empty()) {
    // A value longer than the buffer is cut, and readLength reports the bytes copied, not the full
    // size.
    written = std::min(length, event.longValue.size());
    std::memcpy(buffer, event.longValue.data(), written);
  } else {
    const auto value = static_cast<uint32_t>(event.value);
    written = std::min<size_t>(length, 4);
    // Lowest byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02 01, or
    // as 04 03 if length is 2.
    for (size_t i = 0; i < written; ++i) buffer[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  if (readLength) *readLength = written;
  return kIOReturnSuccess;
}

int32_t P_HIDCommand::hidGetElementValue(RecElement* element) {
  if (!element || !m_recDevice.interface) return 0;
  iokit::HIDEvent event;
  // A failed read returns 0, which callers cannot tell from a real 0, and leaves the calibration
  // range as it was.
  if (m_recDevice.interface->getElementValue(element->cookie, event) != kIOReturnSuccess) return 0;
  element->calibrationMin = std::min(element->calibrationMin, event.value);
  element->calibrationMax = std::max(element->calibrationMax, event.value);
  return event.value;
}

}  // namespace vardausb
