// The control center on a desktop's PipeWire (a daemon of the test's own), chosen without
// KAVRO_HOST as a program would: a handset's HID side is simulated, its audio function is two
// nodes of the graph as its USB sound card gives them (an earpiece and a microphone, named by the
// product), the card below the handset's USB device in a made-up device tree. The control center
// claims them by location, links them to the virtual devices and keeps Skype on those. Real time
// throughout.
#include <gtest/gtest.h>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/screens/SkypeController.h"
#include "platform/coreaudio/AudioBackend.h"
#include "platform/linux/audio/PipeWireHost.h"
#include "platform/portrouter/PortRouter.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"
#include "tests/controlcenter/core/ScriptedSkype.h"
#include "tests/platform/linux/audio/PipeWireTestSupport.h"
#include "tests/platform/linux/iokit/FakeSysfs.h"

using namespace kavro::test;

namespace {

// The graph's links as "output node -> input node" names.
std::string graphLinks() {
  return PipeWireDaemon::tool(
      "pw-dump | python3 -c \"import json,sys\n"
      "objs=json.load(sys.stdin)\n"
      "names={o['id']:o['info']['props'].get('node.name') for o in objs if o['type'].endswith('Node')}\n"
      "for o in objs:\n"
      "  if o['type'].endswith('Link'): print(names.get(o['info']['output-node-id']), '->', names.get(o['info']['input-node-id']))\"");
}

TEST(ControlCenterOnPipeWire, ClaimsAHandsetsNodesByLocationAndLinksThemToTheVirtualDevices) {
  PipeWireDaemon daemon(TestEnvironment::home() / "pipewire");
  KAVRO_SKIP_WITHOUT_PIPEWIRE(daemon);
  unsetenv("KAVRO_HOST");
  std::string error;
  ASSERT_TRUE(coreaudio::installDefaultBackend(error)) << error;
  auto host = std::dynamic_pointer_cast<linuxaudio::PipeWireHost>(coreaudio::installedBackend(false));
  ASSERT_TRUE(host) << "PipeWire was not chosen";

  // A LUMA on bus 20, port 1 (location 14100000) whose sound card 5 gives an earpiece and a
  // microphone.
  const uint32_t location = 0x14100000;
  FakeSysfs sysfs(TestEnvironment::home() / "sys");
  sysfs.addSoundCard(sysfs.addUsbDevice(20, {1}, 0x0304, 0x0304, "LUMA USB Phone"), 1, 5, true, true);
  setenv("KAVRO_SYSFS", sysfs.root().c_str(), 1);
  auto luma = handsets::makeHandset("LUMA", location);
  const std::string earpieceNode = "alsa_output.usb-KAVRO_LUMA_USB_Phone-00.analog-stereo";
  const std::string microphoneNode = "alsa_input.usb-KAVRO_LUMA_USB_Phone-00.mono-fallback";
  TestNode earpiece({earpieceNode, luma->productName(), false, 2, 0, 0, {{"api.alsa.card", "5"}}});
  TestNode microphone({microphoneNode, luma->productName(), true, 1, 1000, 0.3, {{"api.alsa.card", "5"}}});
  const std::string earpieceUID = "USB:14100000:" + earpieceNode, microphoneUID = "USB:14100000:" + microphoneNode;
  std::optional<coreaudio::AudioDeviceID> earpieceID, microphoneID;
  ASSERT_TRUE(eventually([&] {
    return (earpieceID = host->deviceByUID(earpieceUID)) && (microphoneID = host->deviceByUID(microphoneUID));
  }));

  auto skype = std::make_shared<ScriptedSkype>();
  skype->reply("GET AUDIO_IN", "AUDIO_IN Built-in Microphone");
  skype->reply("GET AUDIO_OUT", "AUDIO_OUT Built-in Output");
  skypeapi::SkypeAPI::setTransport(skype);
  screens::SkypeController::getInstance()->setCommandSender([](const std::string&) -> screens::Text { return std::nullopt; });
  auto controller = kro::KROControlCenter::create();
  foundation::RunLoop& loop = foundation::RunLoop::main();
  loop.runFor(foundation::seconds(0.3));
  luma->plugIn();  // its HID side: no simulated audio host here, the nodes above are its sound

  kro::KROPhone* phone = nullptr;
  ASSERT_TRUE(loop.runUntil(
      [&] {
        for (const auto& p : controller->phoneMonitor()->connectedPhones())
          if (p->locationID() == int32_t(location)) phone = p.get();
        return phone && portrouter::is_virtual_mic_routing() && portrouter::is_virtual_speaker_routing();
      },
      foundation::seconds(15)));
  EXPECT_EQ(phone->relatedAudioDeviceIDs(), (std::vector<uint32_t>{*earpieceID, *microphoneID}));

  // The routes are the graph's links, as any tool of the desktop shows them.
  const std::string links = graphLinks();
  EXPECT_NE(links.find(microphoneNode + " -> KAVROVirtualMicrophone"), std::string::npos) << links;
  EXPECT_NE(links.find("KAVROVirtualSpeaker -> " + earpieceNode), std::string::npos) << links;

  // Skype is put on the virtual devices and never on the handset's own.
  ASSERT_TRUE(loop.runUntil(
      [&] {
        const auto texts = skype->texts();
        return std::count(texts.begin(), texts.end(), "SET AUDIO_IN KAVROVirtualMicrophone") &&
               std::count(texts.begin(), texts.end(), "SET AUDIO_OUT KAVROVirtualSpeaker");
      },
      foundation::seconds(5)));
  for (const auto& text : skype->texts()) {
    if (text.rfind("SET AUDIO_", 0) == 0) {
      EXPECT_NE(text.find("KAVROVirtual"), std::string::npos) << text;
    }
  }

  luma->unplug();
  controller.reset();
}

}  // namespace
