// Handset detection: one handset object per attached handset, the list of attached handsets and
// the current one, and system sleep and wake.
//
// Handsets arrive on two paths: the models that exchange HID reports directly (LUMA, Tarn, Kite-1
// first version) through registry matching notifications on HID devices, and the models on the
// VD40800 chip (Kite-1 second version, screen handset) through the device framework's HID
// manager, each as two references with one USB location. Everything runs on the main thread.
//
// A HID device of the maker is looked at only after its settle time, which runs on a timer: the
// main loop goes on meanwhile (windows, Skype, other handsets). The settle times of separate
// devices run side by side, each from its own arrival, but the devices are taken up one at a time
// in the order they arrived, so the list and the current handset come out as if each had been
// waited for in turn. A device removed while it settles is never opened; a quit request opens no
// more handsets.
//
// A handset's start-up may run the run loop (the Kite-1 first version waits for its firmware
// bytes that way), so notices can arrive while a handset is being opened: a removal then waits
// until the handset being opened is listed, so that it is not missed, and devices whose settle
// time ends meanwhile are taken up after it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controlcenter/core/KROObject.h"
#include "controlcenter/core/KROPhone.h"
#include "controlcenter/core/VD40800HIDManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/iokit/Iterator.h"
#include "platform/iokit/NotificationPort.h"
#include "platform/iokit/PowerConnection.h"

namespace kro {

class KROPhoneMonitor : public KROObject {
 public:
  static constexpr uint16_t kLumaProductID = 0x0304;
  static constexpr uint16_t kTarnProductID = 0x0303;
  static constexpr uint16_t kKite1v1ProductID = 0x0403;

  KROPhoneMonitor() = default;
  ~KROPhoneMonitor() override;

  // Start-up: handsets already attached are found here and opened once each has settled.
  void init();
  // Arms the registry notifications; false when the registry cannot be reached.
  bool scanDevices();
  void addDevice(iokit::Iterator& iterator);
  void removeDevice(iokit::Iterator& iterator);
  // The framework's notice: message 0 added, 1 removed.
  void deviceNotification(void* refcon, const std::vector<int32_t>& deviceRefArray, uint8_t message);
  void VD40800DeviceAdded(foundation::Timer& timer);
  void VD40800DeviceRemoved(uint32_t deviceRef);

  void insertToConnectedPhones(std::shared_ptr<KROPhone> phone);
  // Posts "ActivePhoneChanged" when the handset differs from the current one.
  void setCurrentPhone(std::shared_ptr<KROPhone> phone);
  KROPhone* currentPhone() const { return m_CurrentPhone.get(); }
  std::vector<std::shared_ptr<KROPhone>> connectedPhones() const { return m_ConnectedPhones; }
  // The listed handset that is `phone`; null when it is not listed. (Asked on every key.)
  std::shared_ptr<KROPhone> connectedPhone(const KROPhone* phone) const {
    for (const auto& listed : m_ConnectedPhones)
      if (listed.get() == phone) return listed;
    return nullptr;
  }
  bool isAudioDeviceClaimed(const std::optional<std::string>& identifier) const;
  VD40800HIDManager* vd40800HIDManager() const { return m_HIDManager.get(); }

  // The system power callback.
  void mySleepCallBack(uint32_t messageType, intptr_t messageArgument);

 private:
  // Detaches the first listed handset at the location (its own thread stopped after
  // prepareToDetach) and picks the current one again.
  void detachPhoneAt(int32_t location);

  std::shared_ptr<KROPhone> m_CurrentPhone;
  std::vector<std::shared_ptr<KROPhone>> m_ConnectedPhones;
  std::shared_ptr<iokit::NotificationPort> m_NotifyPort;
  std::shared_ptr<iokit::Iterator> m_AddedIter, m_RemovedIter;
  std::unique_ptr<VD40800HIDManager> m_HIDManager;
  std::map<int32_t, std::shared_ptr<KROPhone>> m_VDX800HIDInfo;  // USB location -> handset
  // The location of every framework reference seen: a removed reference answers no properties.
  std::map<int32_t, int32_t> m_VD40800Locations;
  std::vector<std::shared_ptr<foundation::Timer>> m_arrivalTimers;

  // The devices of one registry notice: its "DevicePlunIn" goes out once the last of them has been
  // taken up (opened, passed over or removed), followed by what waited for the batch.
  struct ArrivalBatch {
    size_t settling = 0;
    std::vector<std::function<void()>> then;
  };
  // A HID device of the maker waiting out its settle time.
  struct SettlingDevice {
    iokit::Service service;
    int32_t location = 0;
    std::shared_ptr<foundation::Timer> timer;
    std::shared_ptr<ArrivalBatch> batch;
    bool settled = false;
  };
  void settleTimeEnded(const foundation::Timer& timer);
  // Takes up the first device of the queue when its settle time is over, one device a pass: the
  // devices are taken up one at a time, in order of arrival.
  void scheduleTakeUp();
  void takeUpSettledDevice();
  // Opens the handset of a settled device, when its product is one of the registry's models.
  void openSettledDevice(const iokit::Service& service);
  void batchDeviceTakenUp(const std::shared_ptr<ArrivalBatch>& batch);
  // Runs `work` once the devices settling now have been taken up; at once when none settles.
  void afterSettlingDevices(std::function<void()> work);

  std::deque<SettlingDevice> m_SettlingDevices;  // in order of arrival
  std::shared_ptr<foundation::Timer> m_NextTakeUp;
  // While a settled device's handset is being opened, and the locations removed meanwhile.
  bool m_OpeningPhone = false;
  std::vector<int32_t> m_RemovalsDuringOpen;

  std::shared_ptr<iokit::PowerConnection> m_PowerConnection;
  // Whether the virtual microphone and speaker routings ran when the system went to sleep.
  bool m_ContRecording = false;
  bool m_ContPlaying = false;
};

}  // namespace kro
