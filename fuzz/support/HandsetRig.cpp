#include "fuzz/support/HandsetRig.h"

#include <stdexcept>

#include "controlcenter/core/KROAudioDeviceMonitor.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/screens/resources.h"
#include "fuzz/support/FuzzSkype.h"
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/scripting/Scripting.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/sim/iokit/HIDDevice.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"

namespace kavro::fuzz {

struct HandsetRig::Parts {
  HandsetModel model;
  std::shared_ptr<FuzzSkype> skype = std::make_shared<FuzzSkype>();
  std::shared_ptr<sim::SimAudioHost> host;
  std::shared_ptr<kro::KROControlCenter> controller;
  std::unique_ptr<handsets::SimulatedHandset> handset;
};

namespace {
constexpr uint32_t kLocation = 0x14100000;
}

HandsetRig& HandsetRig::forModel(const HandsetModel& model) { return keptRig<HandsetRig>(model); }

HandsetRig::HandsetRig(HandsetModel model) : m_parts(std::make_unique<Parts>()) {
  Parts& p = *m_parts;
  p.model = std::move(model);
  foundation::Clock::useVirtual();
  skypeapi::SkypeAPI::setTransport(p.skype);
  // The Skype window is never in front: the keys that would steer it go to the handset.
  scripting::setSkypeClientHandler([](const scripting::SkypeAction& action) -> std::optional<scripting::Descriptor> {
    if (action.kind == scripting::SkypeAction::Kind::IsFrontMost) return scripting::Descriptor::boolean(false);
    return scripting::Descriptor();
  });
  // The screen handset draws with the bundle's pictures and English texts.
  foundation::Preferences::shared().setValue("AppleLanguages", foundation::Value(foundation::Array{foundation::Value("en")}),
                                             foundation::Preferences::kGlobalDomain);
  screens::resources::setBundle(foundation::Bundle(KAVRO_SCREENS_RESOURCES));
  // Without the recorder's two virtual devices nothing is routed: no audio runs on I/O threads,
  // which would take most of the time and none of it reading reports.
  sim::HostDescription host = sim::HostDescription::builtInDefault();
  std::erase_if(host.devices, [](const auto& device) { return device.loopback; });
  p.host = sim::SimAudioHost::install(host);
  auto& loop = foundation::RunLoop::main();
  p.controller = kro::KROControlCenter::create();
  p.controller->recorderController()->setCommandChannel([](const std::string&) {});
  loop.runFor(foundation::seconds(0.1));
  p.handset = handsets::makeHandset(p.model.name, kLocation);
  if (!p.handset) throw std::runtime_error("no simulated handset " + p.model.name);
  // Its audio device first, listed by the control center, then its HID side.
  p.handset->plugInAudio();
  loop.runUntil([&] { return !p.controller->audioDeviceMonitor()->availableDevices().empty(); },
                foundation::seconds(5));
  p.handset->plugIn();
  // The HID arrival settles for 2 s; the screen handset's manager comes a second after start.
  loop.runFor(foundation::seconds(6));
  if (p.controller->phoneMonitor()->connectedPhones().empty())
    throw std::runtime_error("the " + p.model.name + " handset did not start");
}

HandsetRig::~HandsetRig() {
  Parts& p = *m_parts;
  p.controller.reset();
  p.handset.reset();
  p.host.reset();
  skypeapi::SkypeAPI::setTransport(nullptr);
  scripting::setSkypeClientHandler({});
}

void HandsetRig::play(const uint8_t* data, size_t size) {
  Parts& p = *m_parts;
  auto& loop = foundation::RunLoop::main();
  const auto devices = p.handset->hidDevices();
  ByteReader in(data, size);
  while (!in.empty()) {
    const uint8_t control = in.byte();
    size_t length = p.model.reportSize;
    if (control & 0x20) length = in.byte() % (p.model.reportSize + 1);
    const size_t interfaceIndex = (control & 0x40) && devices.size() > 1 ? 1 : 0;
    devices[interfaceIndex]->sendInputReport(in.bytes(length));
    loop.runFor(foundation::seconds(0.02 * (control & 0x1F)));
  }
  devices[0]->sendInputReport(p.model.idle);
  loop.runFor(foundation::seconds(1));
  // The rig serves every input of the run: what the host sent for this one, and the scripts it
  // ran, are not kept.
  for (const auto& device : devices) device->clearOutputReports();
  scripting::clearScriptRuns();
}

}  // namespace kavro::fuzz
