// Both sides of a call, recorded as the recorder does it: the two virtual devices (each given its
// own tone by a host description file), two capture units, the gain unit and one WAV writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/foundation/Clock.h"
#include "recorder/engine/agcUnit.h"
#include "recorder/engine/audioDeviceList.h"
#include "recorder/engine/mergedWavFileWriter.h"
#include "recorder/engine/recorderUnit.h"
#include "tests/recorder/support/probeUnit.h"
#include "tests/recorder/support/simHost.h"
#include "tests/recorder/support/testFiles.h"
#include "tests/recorder/support/wavFile.h"
#include "tests/support/TestEnvironment.h"

namespace recorder {
namespace {

using test::home;

// Name and uid go into the XML as they are, so they must not contain characters such as & or <.
// The checks below rely on the 48000 Hz rate, the 512-frame buffer and the 0.3 level written here.
std::string virtualDevice(const std::string& name, const std::string& uid, double frequency) {
  return "<dict><key>Name</key><string>" + name + "</string><key>UID</key><string>" + uid +
         "</string><key>InputChannels</key><array><integer>2</integer></array>"
         "<key>OutputChannels</key><array><integer>2</integer></array>"
         "<key>SampleRate</key><real>48000</real><key>BufferFrameSize</key><integer>512</integer>"
         "<key>Loopback</key><true/><key>Input</key><dict><key>Signal</key><string>sine</string>"
         "<key>Frequency</key><real>" + std::to_string(frequency) +
         "</real><key>Level</key><real>0.3</real></dict></dict>";
}

// Returns what the command prints on standard output; error output is included only if the command
// redirects it. A command that fails leaves a marker at the end of the text, and a pipe that
// cannot be opened gives an empty string.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    if (pclose(p) != 0) out += "\n(exit status non-zero)";
  }
  return out;
}

TEST(callRecordingTest, BothVirtualDevicesEndUpInOneWavFile) {
  const std::string hostFile = (home() / "host.plist").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the host is installed from it.
  std::ofstream(hostFile) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                             "<key>Devices</key><array>"
                          << virtualDevice(kVirtualMicName, "KAVROVirtualMicrophone", 440)
                          << virtualDevice(kVirtualSpeakerName, "KAVROVirtualSpeaker", 1000)
                          << "</array></dict></plist>";
  // Must come before install(), which gets no description as an argument here.
  setenv("KAVRO_HOST", hostFile.c_str(), 1);
  foundation::Clock::useVirtual();
  sim::SimAudioHost::install();

  const std::string path = (home() / "call.wav").string();
  // One gain unit and one writer serve both chains, while each chain has its own probe to count
  // its cycles.
  auto gain = boost::shared_ptr<agcUnit>(new agcUnit);
  auto micProbe = boost::shared_ptr<test::probeUnit>(new test::probeUnit);
  auto speakerProbe = boost::shared_ptr<test::probeUnit>(new test::probeUnit);
  recorderUnit mic, speaker;
  ASSERT_EQ(mic.setSrcDevice(audioDeviceList::getVirtualMic()), 0);
  ASSERT_EQ(speaker.setSrcDevice(audioDeviceList::getVirtualSpeaker()), 0);
  {
    // This pointer ends with the block, so only the two chains hold the writer once recording
    // starts. A copy kept outside would leave the file open when it is read back below.
    auto writer = boost::shared_ptr<mergedWavFileWriter>(new mergedWavFileWriter(path, "UTF-8", 2, 16, 44100));
    mic.units = {gain, micProbe, writer};
    speaker.units = {gain, speakerProbe, writer};
  }
  ASSERT_EQ(mic.startRecording(), 0);
  ASSERT_EQ(speaker.startRecording(), 0);
  foundation::Clock::sleepFor(foundation::seconds(3));
  ASSERT_EQ(mic.stopRecording(), 0);
  ASSERT_EQ(speaker.stopRecording(), 0);  // the last chain lets go: the file is closed

  const test::wavFile wav = test::wavFile::read(path);
  ASSERT_GT(wav.bytes.size(), 44u);
  EXPECT_EQ(wav.tag(0), "RIFF");
  // The RIFF size leaves out its own tag and size field, 8 bytes; the data size further down
  // leaves out the whole 44-byte header.
  EXPECT_EQ(wav.riffSize() + 8, wav.bytes.size());
  EXPECT_EQ(wav.tag(8), "WAVE");
  EXPECT_EQ(wav.tag(12), "fmt ");
  EXPECT_EQ(wav.u32(16), 16u);
  EXPECT_EQ(wav.u16(20), 1u);
  EXPECT_EQ(wav.channels(), 2u);
  EXPECT_EQ(wav.sampleRate(), 44100u);
  // Two channels of 2 bytes make a 4-byte frame, and 44100 frames a second make 176400 bytes.
  EXPECT_EQ(wav.byteRate(), 176400u);
  EXPECT_EQ(wav.blockAlign(), 4u);
  EXPECT_EQ(wav.bits(), 16u);
  EXPECT_EQ(wav.tag(36), "data");
  EXPECT_EQ(wav.dataSize() + 44, wav.bytes.size());

  // As long as the longer side captured, within one device buffer (and the resampler's delay).
  const double captured = std::max(micProbe->cycles.load(), speakerProbe->cycles.load()) * 512 / 48000.0;
  const double written = wav.frames() / 44100.0;
  // Three seconds at 48000 Hz are about 281 cycles of 512 frames. The tolerance is one such
  // buffer, 10.7 ms, plus 5 ms.
  EXPECT_NEAR(written, captured, 512 / 48000.0 + 0.005);
  // The comparison above would also hold if both sides had captured next to nothing, so the length
  // needs a floor of its own.
  EXPECT_GT(written, 2.9);

  // Both tones in the left channel (the gained one) and the right.
  for (unsigned c = 0; c < 2; ++c) {
    const std::vector<double> x = wav.channel(c);
    const double tone1 = test::goertzelPower(x, 440, 44100), tone2 = test::goertzelPower(x, 1000, 44100);
    const double level = c == 0 ? 0.3 * agcUnit::kGain : 0.3;
    // A sine of amplitude A has a mean power of A * A / 2, so 0.3 gives 0.045 in the right
    // channel. Each tone must arrive at full level: if mixing halved it, the power would be about
    // 0.011, well outside the tolerance.
    EXPECT_NEAR(tone1, level * level / 2, 0.01) << "channel " << c;
    EXPECT_NEAR(tone2, level * level / 2, 0.01) << "channel " << c;
    // Neither device sends 700 Hz, so power here would mean that noise, not the two tones, feeds
    // the readings above.
    EXPECT_LT(test::goertzelPower(x, 700, 44100), 1e-4) << "channel " << c;
  }

  // Independent readers agree.
  const std::string probe =
      run("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bits_per_sample -of "
          "default=noprint_wrappers=1 '" + path + "'");
  EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_rate=44100"), std::string::npos) << probe;
  EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
  // soxi counts samples per channel, so the number equals the frames and not twice the frames. If
  // the command fails, the text does not start with a number and stoul throws, which fails the
  // test.
  const std::string samples = run("soxi -s '" + path + "'");
  EXPECT_EQ(std::stoul(samples), wav.frames()) << samples;
  // sox writes its statistics to standard error, hence the redirection.
  const std::string stat = run("sox '" + path + "' -n stat 2>&1");
  EXPECT_NE(stat.find("Maximum amplitude"), std::string::npos) << stat;
  // Looks for the marker that run() appends when a command fails.
  EXPECT_EQ(stat.find("non-zero"), std::string::npos) << stat;
}

}  // namespace
}  // namespace recorder
