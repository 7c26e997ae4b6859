// PortRouter on PipeWire: the routes are links between the nodes' ports, seen by every tool of the
// desktop, carrying the sound without a unit of ours in between.
#include <gtest/gtest.h>

#include "platform/linux/audio/VirtualDevices.h"
#include "platform/portrouter/PortRouter.h"
#include "tests/platform/linux/audio/PipeWireTestSupport.h"

using namespace kavro::test;

namespace {

// The links of the graph as "output node -> input node" pairs of node names.
std::vector<std::string> graphLinks() {
  const std::string out = PipeWireDaemon::tool(
      "pw-dump | python3 -c \"import json,sys\n"
      "objs=json.load(sys.stdin)\n"
      "names={o['id']:o['info']['props'].get('node.name') for o in objs if o['type'].endswith('Node')}\n"
      "for o in objs:\n"
      "  if o['type'].endswith('Link'): print(names.get(o['info']['output-node-id']), '->', names.get(o['info']['input-node-id']))\"");
  std::vector<std::string> links;
  size_t at = 0;
  for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) links.push_back(out.substr(at, end - at));
  return links;
}

size_t count(const std::vector<std::string>& links, const std::string& link) {
  return size_t(std::count(links.begin(), links.end(), link));
}

TEST_F(PipeWireTest, RoutesAreLinksBetweenTheHandsetAndTheVirtualDevices) {
  TestNode microphone(kMicrophone), earpiece(kEarpiece);
  device(kMicrophone.uid);
  device(kEarpiece.uid);
  const AudioDeviceID virtualMic = device(linuxaudio::kVirtualMicrophone.uid);
  const AudioDeviceID virtualSpeaker = device(linuxaudio::kVirtualSpeaker.uid);

  // The handset's mono microphone feeds both channels of the virtual microphone.
  portrouter::set_virtual_mic_src(kMicrophone.uid);
  ASSERT_EQ(portrouter::start_virtual_mic_routing(), 0);
  EXPECT_TRUE(portrouter::is_virtual_mic_routing());
  const std::string micLink = kMicrophone.uid + " -> KAVROVirtualMicrophone";
  EXPECT_EQ(count(graphLinks(), micLink), 2u);
  Capture heardBySkype(virtualMic);
  const auto heard = heardBySkype.listenSteadily(0.5, 0.5);
  EXPECT_GT(energyAt(heard, 1000), 0.25 * 0.3 * 0.3 * 0.25);  // at least half the level: a lost period may not fail it

  // What reaches the virtual speaker plays on the handset's earpiece, channel to channel.
  portrouter::set_virtual_speaker_dest(kEarpiece.uid);
  ASSERT_EQ(portrouter::start_virtual_speaker_routing(), 0);
  EXPECT_TRUE(portrouter::is_virtual_speaker_routing());
  EXPECT_EQ(count(graphLinks(), "KAVROVirtualSpeaker -> " + kEarpiece.uid), 2u);
  Tone farSide(virtualSpeaker, 440, 0.2);
  const auto played = steadySound([&] { return earpiece.received(); }, [&] { return earpiece.receivedFrames(); }, 2,
                                  0.5, 0, [&] { return microphone.playedFrames(); });
  for (size_t channel : {0, 1}) EXPECT_GT(energyAt(played, 440, 2, channel), 0.25 * 0.2 * 0.2 * 0.25) << channel;

  // Restarting replaces the links instead of doubling them; stopping removes them.
  ASSERT_EQ(portrouter::start_virtual_mic_routing(), 0);
  EXPECT_EQ(count(graphLinks(), micLink), 2u);
  EXPECT_EQ(portrouter::stop_virtual_mic_routing(), 0);
  EXPECT_FALSE(portrouter::is_virtual_mic_routing());
  EXPECT_EQ(count(graphLinks(), micLink), 0u);
  EXPECT_TRUE(portrouter::is_virtual_speaker_routing());
}

TEST_F(PipeWireTest, ARouteEndsWhenItsDeviceGoesAndCannotStartWithoutIt) {
  auto earpiece = std::make_unique<TestNode>(kEarpiece);
  device(kEarpiece.uid);
  portrouter::set_virtual_speaker_dest(kEarpiece.uid);
  ASSERT_EQ(portrouter::start_virtual_speaker_routing(), 0);
  earpiece.reset();
  EXPECT_TRUE(eventually([] { return !portrouter::is_virtual_speaker_routing(); }));
  EXPECT_EQ(portrouter::start_virtual_speaker_routing(), kAudioHardwareBadDeviceError);
  portrouter::set_virtual_mic_src(kEarpiece.uid);  // no input: nothing to route
  TestNode again(kEarpiece);
  device(kEarpiece.uid);
  EXPECT_EQ(portrouter::start_virtual_mic_routing(), kAudioHardwareBadDeviceError);
}

}  // namespace
