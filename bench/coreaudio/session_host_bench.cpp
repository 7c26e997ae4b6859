// The simulated host shared by the login session: what a property read costs now that devices
// live in shared memory behind a process-shared lock, and how long a change one process makes
// takes to reach another process's listener (a round trip: this process renames one device, an
// echo process hears it and renames another, this process hears that).
//
//   session_host_bench            the benchmarks
//   session_host_bench echo       the echo process (started by the round-trip benchmark)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/sim/audio/SimAudioHost.h"

extern char** environ;

using namespace coreaudio;

namespace {

sim::AudioDeviceDescription device(const std::string& uid) {
  sim::AudioDeviceDescription d;
  d.name = uid;
  d.uid = uid;
  d.inputStreams = {1};
  d.outputStreams = {2};
  return d;
}

// Counts the name notices of one device and wakes a waiter.
struct NameNotices {
  std::mutex lock;
  std::condition_variable changed;
  uint64_t count = 0;
  static OSStatus heard(AudioObjectID, uint32_t, const AudioObjectPropertyAddress*, void* self) {
    auto& n = *static_cast<NameNotices*>(self);
    std::lock_guard<std::mutex> guard(n.lock);
    ++n.count;
    n.changed.notify_all();
    return noErr;
  }
  void listen(AudioDeviceID id) {
    device = id;
    AudioObjectAddPropertyListener(id, {kAudioObjectPropertyName, kAudioObjectPropertyScopeGlobal, 0}, heard, this);
  }
  ~NameNotices() {
    if (device)
      AudioObjectRemovePropertyListener(device, {kAudioObjectPropertyName, kAudioObjectPropertyScopeGlobal, 0}, heard,
                                        this);
  }
  AudioDeviceID device = 0;
  void waitBeyond(uint64_t seen) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return count > seen; });
  }
  bool waitBeyondFor(uint64_t seen, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, limit, [&] { return count > seen; });
  }
};

int echo() {
  auto host = sim::SimAudioHost::install();
  const AudioDeviceID ping = *host->deviceByUID("ping"), pong = *host->deviceByUID("pong");
  NameNotices notices;
  notices.listen(ping);
  for (uint64_t n = 0;; ++n) {
    notices.waitBeyond(n);
    host->renameDevice(pong, "pong " + std::to_string(n));
  }
}

void BM_VolumeRead(benchmark::State& state) {
  auto host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  const AudioDeviceID id = host->addDevice(device("handset"));
  const AudioObjectPropertyAddress volume{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1};
  float value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(AudioObjectGetPropertyData(id, volume, value));
}
BENCHMARK(BM_VolumeRead);

void BM_DeviceListRead(benchmark::State& state) {
  auto host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  host->addDevice(device("handset"));
  std::vector<AudioObjectID> ids;
  for (auto _ : state) benchmark::DoNotOptimize(AudioObjectGetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, ids));
}
BENCHMARK(BM_DeviceListRead);

void BM_ChangeRoundTripBetweenProcesses(benchmark::State& state) {
  setenv("KAVRO_SESSION", ("session-host-bench-" + std::to_string(getpid())).c_str(), 1);
  auto host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  const AudioDeviceID ping = host->addDevice(device("ping")), pong = host->addDevice(device("pong"));
  NameNotices notices;
  notices.listen(pong);
  std::string self(256, '\0');
  self.resize(size_t(readlink("/proc/self/exe", self.data(), self.size())));
  char* argv[] = {self.data(), const_cast<char*>("echo"), nullptr};
  pid_t child = -1;
  posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ);
  // The echo process is ready once it answers a rename (those before it listened go unanswered).
  uint64_t n = 0;
  do host->renameDevice(ping, "ping " + std::to_string(n++));
  while (!notices.waitBeyondFor(0, std::chrono::milliseconds(20)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the answers to the earlier renames
  {
    std::lock_guard<std::mutex> guard(notices.lock);
    n = notices.count;
  }
  for (auto _ : state) {
    host->renameDevice(ping, "ping " + std::to_string(n));
    notices.waitBeyond(n++);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}
BENCHMARK(BM_ChangeRoundTripBetweenProcesses)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "echo") == 0) return echo();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
