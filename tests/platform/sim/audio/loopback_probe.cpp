// A second process on the session's shared devices (the tests' KAVRO_SESSION is inherited).
//
//   sim_audio_loopback_probe play FREQUENCY   plays a sine to "KAVRO Speaker with tovaCAP" until SIGTERM
//   sim_audio_loopback_probe hog READYFILE    takes every writer lane of the speaker's ring, writes
//                                             once to each, creates READYFILE and waits to be killed
//   sim_audio_loopback_probe plug READYFILE   plugs "Probe Phone" (uid probe-phone, 1 in, 2 out) into
//                                             the session's host, sets its output channel 1 to 0.25,
//                                             mutes its input, makes it the default input, creates
//                                             READYFILE; on SIGTERM unplugs it and ends
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioUnit.h"
#include "platform/sim/audio/Loopback.h"
#include "platform/sim/audio/SimAudioHost.h"

using namespace coreaudio;

namespace {

struct Tone {
  double frequency;
  uint64_t n = 0;
};

OSStatus render(void* ref, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                AudioBufferList* io) {
  auto& tone = *static_cast<Tone*>(ref);
  auto* out = static_cast<float*>(io->mBuffers[0].mData);
  for (uint32_t i = 0; i < frames; ++i, ++tone.n)
    out[i] = 0.5f * float(std::sin(2 * M_PI * tone.frequency * double(tone.n) / 48000.0));
  return noErr;
}

int play(double frequency) {
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &quit, nullptr);
  auto host = sim::SimAudioHost::install();
  Tone tone{frequency};
  std::unique_ptr<AudioUnit> unit;
  if (AudioUnit::open({kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0}, unit))
    return 1;
  unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                    *host->deviceByName("KAVRO Speaker with tovaCAP"));
  unit->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, makeLinearPCM(48000, 1, 32, true, true));
  unit->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, AURenderCallbackStruct{render, &tone});
  if (AudioUnitInitialize(unit.get()) || AudioOutputUnitStart(unit.get())) return 1;
  int signal = 0;
  sigwait(&quit, &signal);
  AudioOutputUnitStop(unit.get());
  return 0;
}

int plug(const std::string& readyFile) {
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &quit, nullptr);
  auto host = sim::SimAudioHost::install();
  sim::AudioDeviceDescription phone;
  phone.name = "Probe Phone";
  phone.uid = "probe-phone";
  phone.inputStreams = {1};
  phone.outputStreams = {2};
  const AudioDeviceID id = host->addDevice(phone);
  if (id == kAudioObjectUnknown) return 1;
  AudioObjectSetPropertyData(id, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1}, 0.25f);
  AudioObjectSetPropertyData(id, {kAudioDevicePropertyMute, kAudioObjectPropertyScopeInput, 0}, uint32_t(1));
  host->setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, id);
  if (FILE* f = std::fopen(readyFile.c_str(), "w")) std::fclose(f);
  int signal = 0;
  sigwait(&quit, &signal);
  host->removeDevice(id);
  return 0;
}

int hog(const std::string& readyFile) {
  auto ring = sim::SharedLoopback::open("KAVROVirtualSpeaker", 2, 48000, 48000);
  std::vector<std::unique_ptr<sim::Loopback::Writer>> writers;
  const float frame[2] = {0.25f, 0.25f};
  for (uint32_t i = 0; i < sim::SharedLoopback::kWriterLanes; ++i) {
    writers.push_back(ring->openWriter());
    writers.back()->write(frame, 1, 2);
  }
  if (FILE* f = std::fopen(readyFile.c_str(), "w")) std::fclose(f);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "play") return play(std::atof(argv[2]));
  if (mode == "hog") return hog(argv[2]);
  if (mode == "plug") return plug(argv[2]);
  std::fprintf(stderr, "usage: sim_audio_loopback_probe play FREQUENCY | hog READYFILE | plug READYFILE\n");
  return 2;
}
