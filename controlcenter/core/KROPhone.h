// The common base of every handset model of the control center: the HID connection of the models
// that exchange reports directly, the handset's audio devices, the per-model configuration
// dictionary under "Supported Models", the volume and mute family with its emulated input mute,
// and the key tones.
//
// Logical handset keys (the Kite-1 and the screen handset families turn their raw codes into
// them; attribute 0 is a press, 2 a long press or the repeat of a held key):
//   1 Skype, 2 Up, 3 Down, 4 No, 5 Yes, 6 Mute, 7 Volume up, 8 Volume down, 9..18 digits 0..9,
//   19 "*", 20 "#", 21 Out, 22 List, 23 F1 / left soft key, 24 F2 / record, 25 F3 / right soft
//   key, 26 Hide. Key 0 and keys above 26 do nothing.
//
// A handset lives on the main thread; only sendHIDReport() is also called from other threads,
// by a thread the handset starts for itself (the Kite-1 LED thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "controlcenter/core/KROObject.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "platform/iokit/HIDDeviceInterface.h"
#include "platform/iokit/Service.h"

namespace kro {

class KROSkypeController;
class KRORecorderController;

// The HID connection of a handset: the device's registry entry, its interface, and the buffer
// the interrupt reports are copied into.
struct tagREPORTREADER {
  uint32_t hidDevice = 0;
  iokit::Service service;  // holds the entry while connected
  std::shared_ptr<iokit::HIDDeviceInterface> hidDeviceInterface;
  std::vector<uint8_t> buffer;
  uint32_t reportSize = 0;  // bytes of the last report
};

class KROPhone : public KROObject, public std::enable_shared_from_this<KROPhone> {
 public:
  enum Key : int32_t {
    kKeySkype = 1, kKeyUp, kKeyDown, kKeyNo, kKeyYes, kKeyMute, kKeyVolumeUp, kKeyVolumeDown,
    kKeyDigit0, kKeyDigit1, kKeyDigit2, kKeyDigit3, kKeyDigit4, kKeyDigit5, kKeyDigit6, kKeyDigit7,
    kKeyDigit8, kKeyDigit9, kKeyStar, kKeySharp, kKeyOut, kKeyList, kKeyF1, kKeyF2, kKeyF3, kKeyHide,
  };
  enum KeyAttribute : int32_t { kKeyPressed = 0, kKeyHeld = 2 };

  static constexpr const char* kSupportedModelsKey = "Supported Models";
  static constexpr double kVolumeStep = 0.07;  // one volume key press

  // The model's configuration dictionary as stored; nullopt when it has none.
  static std::optional<foundation::Dictionary> getConfigurationOfPhone(const std::string& model);
  // Replaces the model's entry. It is written behind (KROConfigurationWriter): readers of this
  // process see it at once, the file a moment later, or at once when the handset goes.
  static void setConfigurationForPhone(foundation::Dictionary configuration, const std::string& model);
  // A stored volume as the handset may use it: within 0.0 to 1.0; a value that is no number
  // counts as missing (0.0).
  static float volumeSetting(const foundation::Value& stored);

  // init: the fields, and the observer of the recorder's texts.
  KROPhone();
  // Stops the handset's own thread, writes the queued settings, then closes the HID connection
  // before its buffer goes.
  ~KROPhone() override;

  // Connects to the HID device with that registry number, claims the audio devices and prepares
  // to work. The models on the VD40800 chip replace it.
  virtual void initWithDevice(uint32_t device);
  // The second HID reference of a handset on the VD40800 chip; false when it cannot be started.
  virtual bool startWith2ndRef(int32_t /*deviceRef*/) { return false; }

  virtual void handleRecorderIncomingMessage(const foundation::Notification&) {}
  virtual void handleSkypeIncomingMessage(const foundation::Notification&) {}

  void connectToDevice(uint32_t device);
  // One input report of the model's size or shorter (reader.reportSize bytes); failed and empty
  // reads never come here.
  virtual void processHIDReport(tagREPORTREADER& reader) { (void)reader; }
  // One output report (report id 0, 100 ms time-out); false when it did not go out. Any thread.
  // A model may put its own spacing or framing around it.
  virtual bool sendHIDReport(const uint8_t* buffer, uint16_t size);

  int32_t locationID() const { return m_LocationID; }
  std::optional<std::string> productName() const { return m_ProductName; }
  std::optional<std::string> audioDeviceIdentifier() const { return m_AudioDeviceIdentifier; }
  // The firmware version text as far as it is known; a model may ask its handset for it here.
  virtual std::optional<std::string> firmwareVersion() { return m_FirmwareVersion; }
  // Posts "PhoneDeviceInfoChanged".
  void setFirmwareVersion(const std::string& version);
  bool isConnectedToDevice() const { return m_ConnectedToDevice; }

  // Finds the handset's audio devices in the device monitor's list, anew on every call.
  virtual void claimAudioDevices();
  std::vector<uint32_t> relatedAudioDeviceIDs() const { return m_RelatedAudioDeviceIDs; }
  bool containsAudioDevice(uint32_t deviceID) const;
  // For a handset whose devices are known without claiming (tests of the routing).
  void setRelatedAudioDeviceIDs(std::vector<uint32_t> ids) { m_RelatedAudioDeviceIDs = std::move(ids); }

  virtual void prepareToWork();
  virtual void prepareToDetach() {}
  // Asks the handset's own thread to end, wakes its pauses and joins it; nothing when it runs
  // none. The handset monitor calls it for every handset it lets go, after prepareToDetach().
  void stopThread();
  virtual void resetStatus() {}
  virtual bool recordable() const { return false; }
  // System sleep and wake; only the models on the VD40800 chip act on them.
  virtual void sleep() {}
  virtual void wakeup() {}

  // The volume and mute family. Volumes are scalars 0.0 to 1.0; the input mute is emulated as an
  // input volume of 0.0. Every setter stores its key in the model's entry.
  virtual float getAudioInVolume();
  virtual float getAudioOutVolume();
  virtual bool getAudioInMute();
  virtual bool getAudioOutMute();
  // Answer the volume the keep field held before the call.
  virtual float setAudioInVolume(float volume, bool keepValue);
  virtual float setAudioOutVolume(float volume, bool keepValue);
  virtual void setAudioInMute(bool mute);
  virtual void setAudioOutMute(bool mute);

  // One volume key step on the output volume (kVolumeStep), kept within 0.0 to 1.0.
  void processVolumeUp();
  void processVolumeDown();

  void loadVolumeConfiguration();
  void loadKeyToneVolume();
  virtual void setKeyToneVolume(float volume) { m_KeyToneVolume = volume; }
  float keyToneVolume() const { return m_KeyToneVolume; }

  // The model key of the configuration: the class name, or the family key.
  virtual std::string modelKey() const { return "KROPhone"; }
  std::optional<foundation::Dictionary> getConfiguration() const { return getConfigurationOfPhone(modelKey()); }
  void setConfiguration(foundation::Dictionary configuration) {
    setConfigurationForPhone(std::move(configuration), modelKey());
  }

  // Plays the key tone of one key character on the handset's first output device that has it.
  void playDTMF(char character);

 protected:
  // The output channels of the volume and mute family: read from one, written to several
  // (0 is the master channel). A model without them keeps the base answers (0.0, NO, nothing).
  struct OutputVolumeChannels {
    uint32_t read = 0;
    std::vector<uint32_t> write;
  };
  virtual std::optional<OutputVolumeChannels> outputVolumeChannels() const { return std::nullopt; }
  // The model's default input volume, restored by an unmute that has no earlier volume to go back to.
  static constexpr float kDefaultAudioInVolume = 0.5f;

  // The entry a model writes when it has none: both volumes, both mutes off, key-tone volume 0.5,
  // and `customized` as "CustomizedInfo".
  static foundation::Dictionary defaultConfiguration(double audioOutVolume, foundation::Dictionary customized = {});
  // A model's class initialiser: stores `defaults` when the model has no entry, then
  // synchronizes the user defaults in any case.
  static void registerDefaultConfiguration(const std::string& model, const foundation::Dictionary& defaults);
  // A family's class initialiser: takes the entry (the defaults with an empty "CustomizedInfo" when
  // there is none), adds each key of `customized` missing from its "CustomizedInfo", and stores
  // the entry only when something was added. Other keys are never completed.
  static void completeCustomizedInfo(const std::string& model, double audioOutVolume,
                                     const foundation::Dictionary& customized);

  // A thread of the handset's own (the Kite-1 LED thread). While `body` runs, the thread holds the
  // handset alive (when it is owned by a shared pointer), so the handset is never destroyed under
  // it; stopThread() ends it. A model whose thread uses the model's own members calls stopThread()
  // in its destructor too, for a handset that nobody holds by a shared pointer.
  void startThread(std::function<void()> body, const std::string& name);
  // For the thread's body: sleeps `d`, or less once the thread is asked to end; false then.
  bool threadSleep(foundation::Clock::duration d);
  bool threadStopRequested() const;

  // This handset as the handset monitor lists it; null when it is not listed (yet).
  std::shared_ptr<KROPhone> listedSelf() const;
  // Makes a handset (this one as listedSelf() answered it) the current one; nothing for null.
  static void makeCurrentPhone(const std::shared_ptr<KROPhone>& self);
  // Whether a "SkypeIncomingMessage" is one the handsets bring their call lights and ringers in
  // step on: a text that begins with "CALL ", or "PONG".
  static bool isCallStateNotice(const foundation::Notification& notification);
  // An output report of `size` bytes with `code` in byte 2 and every other byte 0 (the command
  // report of the models that speak in one-byte codes), tried once more when it fails.
  bool sendCodeReport(uint8_t code, uint16_t size);
  // The control center's Skype connection and recorder client; null without a control center.
  static KROSkypeController* skypeController();
  static KRORecorderController* recorderController();

  // "RingStyle" of the entry's "CustomizedInfo"; nullopt when it is not stored.
  std::optional<int32_t> storedRingStyle() const;
  // Stores "RingStyle" in the entry's "CustomizedInfo" (made when missing, unless
  // `existingInfoOnly`); false when nothing was stored: no entry, or no "CustomizedInfo" to keep.
  bool storeRingStyle(int32_t style, bool existingInfoOnly = false);

  // Stores one key in a copy of the model's entry (an empty entry when there is none).
  void storeConfigurationValue(const std::string& key, const foundation::Value& value);
  // The related devices with input (or output) channels, in claim order.
  std::vector<uint32_t> relatedDevices(bool input) const;

  int32_t m_LocationID = 0;
  std::vector<uint32_t> m_RelatedAudioDeviceIDs;
  std::unique_ptr<tagREPORTREADER> m_ReportReader;
  uint16_t m_HIDReportSize = 0;
  std::optional<std::string> m_ProductName;
  std::optional<std::string> m_AudioDeviceIdentifier;
  std::optional<std::string> m_FirmwareVersion;
  bool m_ConnectedToDevice = false;
  std::shared_ptr<foundation::RunLoop> m_EventSource;  // the loop the HID interface is scheduled on
  float m_ManualSetAudioOutVolume = -1.0f;
  float m_ManualSetAudioInVolume = -1.0f;
  float m_KeyToneVolume = 1.0f;

  // State of the emulated input mute.
  bool m_AudioInMute = false;
  float m_AudioInVolumeBeforeMute = 0.0f;
  double m_AudioInMuteLastSyncTime = 0.0;

 private:
  foundation::Thread m_thread;
  mutable std::mutex m_threadLock;
  foundation::Condition m_threadWake;
  bool m_threadStop = false;
  // The key tones' files by key character, looked up on a character's first tone (a key press
  // plays one, and the bundle's resources stay as installed while the handset is in use);
  // nullopt for a character the bundle has no tone for.
  std::map<char, std::optional<std::string>> m_toneFiles;
};

}  // namespace kro
