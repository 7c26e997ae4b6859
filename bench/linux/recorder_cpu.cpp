// The recorder's share of one core while it records a call on PipeWire: a daemon of this tool's
// own, the far side (1 kHz) played into the virtual speaker and a handset's microphone (440 Hz)
// routed into the virtual microphone, the recorder started without a simulated host and told to
// record over the bus. Its CPU time (user + system, all threads) is read from /proc at every
// sample and at the end. In the same run, on the same daemon, two pw-record processes capture
// the same two virtual devices: the desktop's own recorder, the figure to compare with.
//
//   dbus-run-session -- xvfb-run -a build/bench/pipewire_recorder_cpu SECONDS [SAMPLE_SECONDS]
//
// KAVRO_BENCH_RECORDER names another recorder to measure (the launcher of another build).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/linux/audio/PipeWireHost.h"
#include "platform/portrouter/PortRouter.h"
#include "tests/platform/linux/audio/PipeWireTestSupport.h"

namespace {

using namespace kavro::test;

double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void command(const std::string& text) {
  ChildProcess send({"/usr/bin/dbus-send", "--session", "--type=signal", "/com/kavro/DistributedNotificationCenter",
                     "com.kavro.DistributedNotificationCenter.Notification", "string:KRORecorderCommand", "string:",
                     "dict:string:string:message," + text});
  send.wait();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pipewire_recorder_cpu SECONDS [SAMPLE_SECONDS]\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const double sample = argc > 2 ? std::atof(argv[2]) : 60;
  char folder[] = "/tmp/kavro-recorder-cpu-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::filesystem::path home = folder;
  setenv("HOME", folder, 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("KAVRO_HEADLESS", "1", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  unsetenv("KAVRO_HOST");
  PipeWireDaemon daemon(home / "pipewire");
  if (!daemon.running()) {
    std::fprintf(stderr, "the daemon did not start:\n%s", daemon.logs().c_str());
    return 1;
  }
  std::string error;
  auto host = linuxaudio::PipeWireHost::connect(error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  coreaudio::installBackend(host);
  TestNode handset({"alsa_input.usb-handset", "Kite-2 USB Phone", true, 1, 440, 0.3, {}});
  eventually([&] { return host->deviceByUID("alsa_input.usb-handset").has_value(); });
  portrouter::set_virtual_mic_src("alsa_input.usb-handset");
  portrouter::start_virtual_mic_routing();
  Tone farSide(*host->deviceByUID("KAVROVirtualSpeaker"), 1000, 0.3);

  const char* other = std::getenv("KAVRO_BENCH_RECORDER");
  ChildProcess recorder({other && *other ? std::string(other) : std::string(KAVRO_BIN_DIR) + "/tovacap"});
  // The desktop's recorder: one pw-record per virtual device (the speaker's monitor, the microphone).
  ChildProcess speakerRecord({"/usr/bin/pw-record", "--target", "KAVROVirtualSpeaker", "-P", "{ stream.capture.sink = true }",
                              (home / "speaker.wav").string()});
  ChildProcess micRecord({"/usr/bin/pw-record", "--target", "KAVROVirtualMicrophone", (home / "mic.wav").string()});
  auto desktopCpu = [&] { return cpuSeconds(speakerRecord.pid()) + cpuSeconds(micRecord.pid()); };
  std::this_thread::sleep_for(std::chrono::seconds(3));
  command("PONG");
  command("SET AGC OFF");
  command("SET STATUS RECORD");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double startCpu = cpuSeconds(recorder.pid()), startDesktop = desktopCpu();
  const auto start = std::chrono::steady_clock::now();
  double lastCpu = startCpu, lastDesktop = startDesktop, elapsed = 0;
  std::printf("%10s %12s %10s %16s %10s\n", "seconds", "cpu seconds", "share", "pw-record cpu s", "share");
  while (elapsed < seconds) {
    const double step = std::min(sample, seconds - elapsed);
    std::this_thread::sleep_for(std::chrono::duration<double>(step));
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds(recorder.pid()), desktop = desktopCpu();
    std::printf("%10.0f %12.2f %9.2f%% %16.2f %9.2f%%\n", elapsed, cpu - startCpu, 100 * (cpu - lastCpu) / step,
                desktop - startDesktop, 100 * (desktop - lastDesktop) / step);
    std::fflush(stdout);
    lastCpu = cpu;
    lastDesktop = desktop;
  }
  const double cpu = cpuSeconds(recorder.pid()) - startCpu, desktop = desktopCpu() - startDesktop;
  command("SET STATUS STOP");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  recorder.terminate();
  speakerRecord.terminate();
  micRecord.terminate();
  std::uintmax_t bytes = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home / "Documents"))
    if (e.is_regular_file()) bytes += e.file_size();
  std::printf("recorded %.0f s: recorder CPU %.2f s = %.2f%% of one core; recording %.1f MB\n", elapsed, cpu,
              100 * cpu / elapsed, double(bytes) / 1e6);
  std::printf("two pw-records, same devices, same run: CPU %.2f s = %.2f%% of one core; the recorder costs %.1f times "
              "as much\n",
              desktop, 100 * desktop / elapsed, desktop > 0 ? cpu / desktop : 0.0);
  coreaudio::installBackend(nullptr);
  host.reset();
  std::filesystem::remove_all(home);
  return 0;
}
