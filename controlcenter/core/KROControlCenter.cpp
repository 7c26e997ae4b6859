#include "controlcenter/core/KROControlCenter.h"

#include <utility>

#include "controlcenter/core/KROAudioDeviceMonitor.h"
#include "controlcenter/core/KROAudioRouter.h"
#include "controlcenter/core/KROConfigurationWriter.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/core/KROSkypeController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/foundation/UserDefaults.h"

namespace kro {

namespace {
KROControlCenter* g_defaultControlCenter = nullptr;  // not owning
}

void KROControlCenter::initialize() {
  static foundation::OncePerProcess once;
  once.call([] {
    foundation::UserDefaults::standard().updatePersistentDomain(kPreferencesDomain, [](std::optional<foundation::Dictionary>& domain) {
      if (domain) return false;  // any dictionary, even an empty one
      domain = foundation::Dictionary{{"Supported Models", foundation::Dictionary{}}};
      return true;
    });
  });
}

KROControlCenter* KROControlCenter::defaultControlCenter() { return g_defaultControlCenter; }

void KROControlCenter::setDefaultControlCenter(KROControlCenter* controller) { g_defaultControlCenter = controller; }

std::shared_ptr<KROControlCenter> KROControlCenter::create(bool handsetsLater) {
  initialize();
  if (g_defaultControlCenter) return g_defaultControlCenter->shared_from_this();
  std::shared_ptr<KROControlCenter> controller(new KROControlCenter());
  controller->init(handsetsLater);
  return controller;
}

void KROControlCenter::init(bool handsetsLater) {
  setDefaultControlCenter(this);
  // The main run loop is known before any member exists, so that replies scheduled while the
  // handset monitor opens the handsets already attached reach the main thread.
  m_MainRunLoop = foundation::RunLoop::currentShared();

  m_AudioRouter = std::make_unique<KROAudioRouter>();
  m_SkypeController = std::make_unique<KROSkypeController>();
  m_SkypeController->connect();
  m_AudioDeviceMonitor = std::make_unique<KROAudioDeviceMonitor>();
  m_RecorderController = std::make_unique<KRORecorderController>();

  auto& center = foundation::NotificationCenter::defaultCenter();
  center.addObserver(this, "ActivePhoneChanged", [this](const foundation::Notification&) { handlePhoneChangeEvent(); });
  center.addObserver(this, "SkypeAudioInDeviceChanged",
                     [this](const foundation::Notification&) { skypeAudioDeviceMonitor(); });
  center.addObserver(this, "SkypeAudioOutDeviceChanged",
                     [this](const foundation::Notification&) { skypeAudioDeviceMonitor(); });
  skypeAudioDeviceMonitor();

  // Stored before it is initialised: it may make a handset current, and post "ActivePhoneChanged",
  // while it starts.
  m_PhoneMonitor = std::make_unique<KROPhoneMonitor>();
  if (!handsetsLater) openHandsets();
}

void KROControlCenter::openHandsets() {
  if (std::exchange(m_HandsetsOpened, true)) return;
  m_PhoneMonitor->init();
}

KROControlCenter::~KROControlCenter() {
  foundation::NotificationCenter::defaultCenter().removeObserver(this);
  // Nothing waits for Skype here: the answers still to come are dropped with the Skype controller.
  m_SkypeController.reset();
  m_AudioDeviceMonitor.reset();
  m_PhoneMonitor.reset();
  m_RecorderController.reset();
  m_AudioRouter.reset();
  m_MainRunLoop.reset();
  KROConfigurationWriter::shared().flush();  // settings changed last are on disk at quit
  // The static reference is never cleared in a running program; a test that destroys the
  // controller must not leave it dangling.
  if (g_defaultControlCenter == this) g_defaultControlCenter = nullptr;
}

void KROControlCenter::handlePhoneChangeEvent() {
  KROPhone* phone = m_PhoneMonitor ? m_PhoneMonitor->currentPhone() : nullptr;
  if (!phone) return;
  for (uint32_t deviceID : phone->relatedAudioDeviceIDs()) {
    const auto device = m_AudioDeviceMonitor->getAudioDeviceByID(deviceID);
    if (!device) continue;
    if (device->inputChannel() > 0) {
      m_RecorderController->setAudioIn(device->uid());
      m_AudioRouter->setMicSrc(device->uid());
    }
    if (device->outputChannel() > 0) {
      m_RecorderController->setAudioOut(device->uid());
      m_AudioRouter->setSpeakerDst(device->uid());
    }
  }
  m_SkypeController->sendMessage("PING");
}

void KROControlCenter::skypeAudioDeviceMonitor() {
  const auto microphone = m_AudioDeviceMonitor->virtualMicrophoneUid();
  const auto speaker = m_AudioDeviceMonitor->virtualSpeakerUid();
  if (microphone && *microphone != m_SkypeController->audioInDeviceUID()) m_SkypeController->setAudioInByUID(microphone);
  if (speaker && *speaker != m_SkypeController->audioOutDeviceUID()) m_SkypeController->setAudioOutByUID(speaker);
}

}  // namespace kro
