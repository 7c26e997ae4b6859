// The audio stand-in's backend on a Linux desktop: the machine's PipeWire daemon.
//
//   audio devices        the graph's audio nodes (media class Audio/Sink, Audio/Source,
//                        Audio/Source/Virtual, Audio/Duplex): name = node.description,
//                        unique id = node.name (a sound card on a USB device: "USB:<location>:"
//                        before it, the location as the I/O registry gives the USB device, so
//                        that a handset's HID side and its audio devices meet there),
//                        channels = the node's ports per direction, rate and buffer size = the
//                        graph's clock; where the device is attached (bus path, card, USB ids)
//   input / output       a node's output ports are the device's input (what is captured), its
//                        input ports the device's output (what is played to it). A null sink
//                        loops back: its monitor ports are its input, like a loopback driver's
//   default devices      the "default" metadata (default.audio.source / default.audio.sink; the
//                        system output is the default output)
//   volume and mute      the node's Props (channelVolumes, mute), shown in the cubic scale the
//                        desktop's mixers show; decibels from the same values. A null sink's
//                        input has its monitor's (monitorVolumes, monitorMute), unless its
//                        monitor takes the main volume (monitor.channel-volumes, as the virtual
//                        source has it): then both directions have the one the mixers show
//   listeners            registry, info, param and metadata events, posted as property notices
//   hardware output unit PipeWire streams bound to the chosen node, at the graph's real time
//   device connections   links between the nodes' ports (PortRouter)
//
// The two virtual call devices are null-sink nodes ("KAVRO Speaker with tovaCAP", a sink whose
// monitor is recorded; "KAVRO Microphone with tovaCAP", a virtual source); connecting creates them
// when the session has none, lingering after the process (see VirtualDevices.h).
//
// Every call to PipeWire happens on its thread loop or under its lock; what the stand-in asks is
// answered from a model kept here under a lock of its own. Stream callbacks run on PipeWire's
// real-time thread: they allocate nothing and take no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioBackend.h"

namespace linuxaudio {

using coreaudio::AudioDeviceID;
using coreaudio::OSStatus;

class PipeWireHost : public coreaudio::AudioBackend {
 public:
  struct Options {
    bool createVirtualDevices = true;
    double timeoutSeconds = 3.0;  // bound of every wait for the daemon
    // No daemon answers now: a host without devices all the same, which connects (and makes the
    // virtual devices) once one does. `error` still says why there is none now.
    bool waitForDaemon = false;
  };

  // Connects to the daemon of the login session (PIPEWIRE_REMOTE, PIPEWIRE_RUNTIME_DIR or
  // XDG_RUNTIME_DIR say where) and reads its graph; null, with the reason, when none answers.
  static std::shared_ptr<PipeWireHost> connect(const Options& options, std::string& error);
  static std::shared_ptr<PipeWireHost> connect(std::string& error) { return connect(Options{}, error); }
  // Connects and installs the host as the process's audio backend; false with the reason. With no
  // daemon answering, the host is installed all the same (no devices until one answers), and
  // `error` says why.
  static bool install(std::string& error);

  ~PipeWireHost() override;
  PipeWireHost(const PipeWireHost&) = delete;
  PipeWireHost& operator=(const PipeWireHost&) = delete;

  // Waits until the daemon answered everything asked so far and the events it sent meanwhile
  // are in the model (bounded; false when the daemon did not answer in time).
  bool sync();

  std::optional<AudioDeviceID> deviceByUID(const std::string& uid) const;
  // Every property PipeWire gives the device: the node's own over those of the device object it
  // belongs to (device.bus-path, api.alsa.card, device.vendor.id, ...). Empty when unknown.
  std::map<std::string, std::string> deviceProperties(AudioDeviceID device) const;
  // The graph id of the device's node (0 when unknown): what pw-dump shows.
  uint32_t nodeID(AudioDeviceID device) const;

  // --- coreaudio::AudioBackend ---
  OSStatus getProperty(coreaudio::AudioObjectID object, const coreaudio::AudioObjectPropertyAddress& address,
                       coreaudio::PropertyValue& out) override;
  OSStatus setProperty(coreaudio::AudioObjectID object, const coreaudio::AudioObjectPropertyAddress& address,
                       const coreaudio::PropertyValue& value) override;
  OSStatus isPropertySettable(coreaudio::AudioObjectID object, const coreaudio::AudioObjectPropertyAddress& address,
                              bool& out) override;
  OSStatus startIO(AudioDeviceID device, bool input, bool output, IOProc proc, void* context,
                   uint64_t& outHandle) override;
  OSStatus stopIO(uint64_t handle) override;
  void shutDown() override;
  bool canConnectDevices() const override { return true; }
  OSStatus connectDevices(AudioDeviceID from, AudioDeviceID to,
                          std::unique_ptr<coreaudio::DeviceConnection>& out) override;

  struct Impl;

 private:
  explicit PipeWireHost(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> m;
};

}  // namespace linuxaudio
