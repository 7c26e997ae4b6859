// A node standing in for one of the machine's audio devices (a handset's USB microphone or
// earpiece, a headset): a PipeWire stream of the test process that the graph sees as a device,
// a source playing a sine or a sink keeping what reaches it. Node properties are free, so it
// can carry what a sound card's node carries (device.bus-path, api.alsa.card, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavro::test {

class TestNode {
 public:
  struct Description {
    std::string uid;   // node.name
    std::string name;  // node.description
    bool source = true;
    uint32_t channels = 1;
    double frequency = 1000;  // source: the sine it plays
    double level = 0.3;       // source: its peak
    std::vector<std::pair<std::string, std::string>> properties;
  };

  explicit TestNode(const Description& description);
  ~TestNode();
  TestNode(const TestNode&) = delete;
  TestNode& operator=(const TestNode&) = delete;

  // Whether the node is in the graph.
  bool ready() const;
  // Sink: what reached it so far, interleaved float (the first 60 s at most), with the graph's
  // cycles it missed as silence.
  std::vector<float> received() const;
  size_t receivedFrames() const;
  // Source: how many frames the graph took from it so far (how far the graph has run).
  size_t playedFrames() const;
  void clearReceived();

  struct Impl;

 private:
  std::unique_ptr<Impl> m;
};

}  // namespace kavro::test
