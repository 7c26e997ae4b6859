// The MP3 and M4A writers, checked with the independent tools: what ffprobe, sox and mediainfo
// read from their files, both sides of a call in them, the existing-file rule, a recording
// stopped at once, a recording that runs out of room, what is on the disk while a recording
// goes on, and (for every kind) a recording whose folder is removed under it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <memory>

#include "recorder/engine/mergedM4aFileWriter.h"
#include "recorder/engine/mergedMp3FileWriter.h"
#include "recorder/engine/mergedWavFileWriter.h"
#include "recorder/engine/outputAudioFileException.h"
#include "recorder/engine/recorderStatus.h"
#include "tests/recorder/support/fakeSource.h"
#include "tests/recorder/support/fileSizeLimit.h"
#include "tests/recorder/support/soundFiles.h"
#include "tests/recorder/support/testFiles.h"
#include "tests/recorder/support/wavFile.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"

namespace recorder {
namespace {

namespace fs = std::filesystem;

using test::home;

// A writer of any kind, made as the recorder makes it.
std::unique_ptr<mergedFileWriter> makeWriter(const std::string& type, const std::string& name, uint32_t channels,
                                             uint32_t rate, uint32_t bitrate = 128) {
  if (type == "WAV") return std::make_unique<mergedWavFileWriter>((home() / name).string(), "UTF-8", channels, 16, rate);
  if (type == "MP3")
    return std::make_unique<mergedMp3FileWriter>((home() / name).string(), "UTF-8", channels, rate, bitrate, 2);
  return std::make_unique<mergedM4aFileWriter>(home().string(), "/" + name, channels, rate);
}

int32_t creationStatus(const std::function<void()>& make) {
  try {
    make();
    return 0;
  } catch (const outputAudioFileException& e) {
    return e.getErrCode();
  }
}

// Two sides of a call as two 48 kHz float capture units deliver them: 440 Hz near, 1000 Hz far.
void feedCall(mergedFileWriter& writer, double seconds) {
  const auto format = coreaudio::makeLinearPCM(48000, 1, 32, true, false);
  test::fakeSource nearSide(format), farSide(format);
  ASSERT_EQ(writer.prepare(&nearSide), 0);
  ASSERT_EQ(writer.prepare(&farSide), 0);
  const int cycles = int(seconds * 100);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    std::vector<float> a(480), b(480);
    for (int i = 0; i < 480; ++i) {
      const double t = (cycle * 480 + i) / 48000.0;
      a[size_t(i)] = float(0.3 * std::sin(2 * M_PI * 440 * t));
      b[size_t(i)] = float(0.3 * std::sin(2 * M_PI * 1000 * t));
    }
    writer.waitForRoom(&nearSide, 1000, std::chrono::seconds(10));
    writer.waitForRoom(&farSide, 1000, std::chrono::seconds(10));
    ASSERT_EQ(nearSide.feed(writer, a), 0);
    ASSERT_EQ(farSide.feed(writer, b), 0);
  }
  writer.stop(&nearSide);
  writer.stop(&farSide);
  writer.waitUntilWritten();
  EXPECT_EQ(writer.framesDropped(), 0u);
}

TEST(compressedWritersTest, TheToolsReadTheFormatAsSetAndBothSidesOfTheCall) {
  struct Case {
    std::string type;
    uint32_t channels, rate, bitrate;
    std::string codec, mediainfoFormat;
  };
  const Case cases[] = {
      {"MP3", 2, 44100, 128, "mp3", "MPEG Audio"},
      {"MP3", 1, 48000, 192, "mp3", "MPEG Audio"},
      {"MP3", 2, 22050, 128, "mp3", "MPEG Audio"},
      {"M4A", 2, 44100, 0, "aac", "AAC"},
      {"M4A", 1, 8000, 0, "aac", "AAC"},
      {"M4A", 2, 48000, 0, "aac", "AAC"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "call" + std::to_string(++n) + "." + c.type;
    SCOPED_TRACE(name);
    {
      auto writer = makeWriter(c.type, name, c.channels, c.rate, c.bitrate);
      feedCall(*writer, 3.0);
    }
    const fs::path file = home() / name;
    auto probe = test::ffprobeStream(file);
    EXPECT_EQ(probe["codec_name"], c.codec);
    EXPECT_EQ(probe["channels"], std::to_string(c.channels));
    EXPECT_EQ(probe["sample_rate"], std::to_string(c.rate));
    if (c.type == "MP3") { EXPECT_EQ(probe["bit_rate"], std::to_string(c.bitrate * 1000)); }
    // The container's length counts whole packets (an MP3 frame is 1152 or 576 samples).
    const double packet = c.type == "MP3" ? 0.1 : 0.03;
    EXPECT_NEAR(std::atof(probe["duration"].c_str()), 3.0, packet);
    if (c.type == "MP3") { EXPECT_NEAR(test::soxSeconds(file), 3.0, packet); }
    const std::string info = test::mediainfo(file, "%Format%|%Channel(s)%|%SamplingRate%|%Duration%");
    EXPECT_EQ(info.substr(0, info.rfind('|')), c.mediainfoFormat + "|" + std::to_string(c.channels) + "|" +
                                                   std::to_string(c.rate));
    EXPECT_NEAR(std::atof(info.substr(info.rfind('|') + 1).c_str()), 3000, packet * 1000) << info;

    // Decoded, the three seconds recorded (MP3 exactly, its encoder delay and padding left out;
    // AAC up to its last packet), with both sides at their level in every channel (a mono side
    // goes to both channels).
    const std::vector<float> decoded = test::decodeWithFfmpeg(file, int(c.rate), int(c.channels));
    const double decodedSeconds = double(decoded.size()) / c.channels / c.rate;
    if (c.type == "MP3")
      EXPECT_NEAR(decodedSeconds, 3.0, 0.002);
    else
      EXPECT_TRUE(decodedSeconds >= 3.0 && decodedSeconds <= 3.0 + 1024.0 / c.rate) << decodedSeconds;
    ASSERT_GT(decoded.size(), size_t(c.rate * 2.5 * c.channels));
    for (uint32_t channel = 0; channel < c.channels; ++channel) {
      std::vector<double> second;
      for (uint32_t f = c.rate / 2; f < c.rate / 2 + c.rate; ++f) second.push_back(decoded[f * c.channels + channel]);
      EXPECT_NEAR(test::goertzelPower(second, 440, c.rate), 0.045, 0.01) << channel;
      EXPECT_NEAR(test::goertzelPower(second, 1000, c.rate), 0.045, 0.01) << channel;
    }
  }
}

TEST(compressedWritersTest, WhereTheRateCannotCarryTheBitRateTheFileHasWhatLameChose) {
  {
    mergedMp3FileWriter writer((home() / "low.MP3").string(), "UTF-8", 2, 8000, 320, 2);
    EXPECT_EQ(writer.encodedSampleRate(), 8000);
    EXPECT_EQ(writer.encodedBitrate(), 64);  // LAME's most at 8 kHz
    feedCall(writer, 2.0);
  }
  auto probe = test::ffprobeStream(home() / "low.MP3");
  EXPECT_EQ(probe["sample_rate"], "8000");
  EXPECT_EQ(probe["bit_rate"], "64000");
  EXPECT_NEAR(test::decodeWithFfmpeg(home() / "low.MP3", 8000, 2).size() / 2 / 8000.0, 2.0, 0.01);
}

TEST(compressedWritersTest, AnExistingFileIsNeverOverwrittenAndAMissingFolderIsReported) {
  for (const std::string type : {"MP3", "M4A"}) {
    SCOPED_TRACE(type);
    const fs::path existing = home() / ("taken." + type);
    kavro::test::writeFile(existing.string(), "mine");
    EXPECT_EQ(creationStatus([&] { makeWriter(type, "taken." + type, 2, 44100); }), kOutputFileExists);
    EXPECT_EQ(kavro::test::readLines(existing.string()), std::vector<std::string>{"mine"});
    EXPECT_EQ(creationStatus([&] { makeWriter(type, "no/such/folder." + type, 2, 44100); }), kOutputFileNotCreated);
  }
  // The M4A writer reports the folder directly followed by the name.
  try {
    mergedM4aFileWriter writer("/no/such", "folder.M4A", 2, 44100);
    ADD_FAILURE();
  } catch (const outputAudioFileException& e) {
    EXPECT_EQ(e.getPath(), "/no/suchfolder.M4A");
  }
}

TEST(compressedWritersTest, ARecordingStoppedAtOnceIsAFileThePlayersAccept) {
  { mergedMp3FileWriter writer((home() / "short.MP3").string(), "UTF-8", 2, 44100, 128, 2); }
  { mergedM4aFileWriter writer(home().string(), "/short.M4A", 2, 44100); }
  // MP3: what the encoder flushes; M4A: a complete file with an empty track. Nothing to hear.
  for (const std::string name : {"short.MP3", "short.M4A"}) {
    auto probe = test::ffprobeStream(home() / name);
    EXPECT_EQ(probe["codec_name"], name == "short.MP3" ? "mp3" : "aac") << name;
    EXPECT_LT(std::atof(probe["duration"].c_str()), 0.1) << name;
    EXPECT_EQ(test::mediainfo(home() / name, "%Format%"), name == "short.MP3" ? "MPEG Audio" : "AAC");
    EXPECT_LT(test::decodeWithFfmpeg(home() / name, 44100, 2).size(), 2u * 4410) << name;
  }
}

TEST(compressedWritersTest, ARecordingThatRunsOutOfRoomStopsAndItsFilePlaysUpToThere) {
  for (const std::string type : {"MP3", "M4A"}) {
    SCOPED_TRACE(type);
    const std::string name = "full." + type;
    std::atomic<int32_t> reported{0};
    {
      // About six seconds of either fit.
      const test::fileSizeLimit limit(100 * 1024);
      ASSERT_TRUE(limit.set());
      auto writer = makeWriter(type, name, 2, 44100);
      writer->setFailureHandler([&](int32_t status) { reported = status; });
      const auto format = coreaudio::makeLinearPCM(44100, 1, 32, true, false);
      test::fakeSource side(format);
      ASSERT_EQ(writer->prepare(&side), 0);
      std::vector<float> tone(441);
      for (size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.3 * std::sin(2 * M_PI * 1000 * i / 44100.0));
      for (int cycle = 0; cycle < 2000 && writer->writeStatus() == 0; ++cycle) {
        writer->waitForRoom(&side, 441, std::chrono::seconds(10));
        side.feed(*writer, tone);
        if (cycle % 100 == 99) writer->waitUntilWritten();
      }
      writer->waitUntilWritten();
      EXPECT_EQ(writer->writeStatus(), kOutputDiskFull);
      EXPECT_EQ(side.feed(*writer, tone), kOutputDiskFull);
    }
    EXPECT_EQ(reported.load(), kOutputDiskFull);
    const fs::path file = home() / name;
    EXPECT_LE(fs::file_size(file), 100u * 1024);
    // The players read it to its end, and it holds the tone up to there.
    const double seconds = test::ffprobeSeconds(file);
    EXPECT_GT(seconds, 4.0);
    const std::string errors = test::run("ffmpeg -v error -i " + test::quoted(file) + " -f null - 2>&1");
    EXPECT_EQ(errors, "");
    const std::vector<float> decoded = test::decodeWithFfmpeg(file, 44100, 2);
    // An MP3's length as ffprobe gives it counts its information frame and the encoder's delay,
    // which decoding leaves out: two frames' worth.
    EXPECT_NEAR(decoded.size() / 2 / 44100.0, seconds, type == "MP3" ? 2.5 * 1152 / 44100 : 0.05);
    std::vector<double> last;
    for (size_t f = decoded.size() / 2 - 44100; f < decoded.size() / 2 - 4410; ++f) last.push_back(decoded[2 * f]);
    EXPECT_NEAR(test::goertzelPower(last, 1000, 44100), 0.045, 0.01);
    if (type == "MP3") {
      // Its information frame tells what it holds, so that decoders trim the encoder's delay.
      const test::mp3InfoFrame info = test::readMp3InfoFrame(file);
      EXPECT_TRUE(info.found);
      EXPECT_EQ(long(info.frames), test::ffprobePackets(file) + 1);  // the encoder counts this frame too
      EXPECT_GT(info.delay, 0);
    }
  }
}

// A finished recording of every kind has the mode a new file of the user gets (an M4A is
// rewritten through a private temporary file before it takes its name).
TEST(compressedWritersTest, AFinishedRecordingOfEveryKindHasTheModeOfANewFile) {
  for (const auto& [mask, label] : {std::pair{mode_t(022), "022"}, std::pair{mode_t(027), "027"}}) {
    const mode_t before = ::umask(mask);
    for (const std::string type : {"WAV", "MP3", "M4A"}) {
      const std::string name = std::string("umask") + label + "." + type;
      SCOPED_TRACE(name);
      { feedCall(*makeWriter(type, name, 2, 44100), 0.5); }
      struct stat st {};
      ASSERT_EQ(::stat((home() / name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
      EXPECT_GT(test::ffprobeSeconds(home() / name), 0.4);
    }
    ::umask(before);
  }
}

// What is on the disk while a recording goes on, as a killed or crashed recorder leaves it: once
// the writer has caught up, every tool reads all of it, and an MP3's information frame counts
// what it holds.
TEST(compressedWritersTest, WhileTheRecordingGoesOnTheFilePlaysUpToWhereItIs) {
  for (const std::string type : {"MP3", "M4A"}) {
    SCOPED_TRACE(type);
    const std::string name = "going." + type;
    const fs::path copy = home() / ("left." + type);
    {
      auto writer = makeWriter(type, name, 2, 44100);
      feedCall(*writer, 3.0);
      fs::copy_file(home() / name, copy);  // before the writer finishes its file
    }
    EXPECT_GT(test::ffprobeSeconds(copy), 2.8);
    EXPECT_GT(std::atof(test::mediainfo(copy, "%Duration%").c_str()), 2800);
    EXPECT_EQ(test::run("ffmpeg -v error -i " + test::quoted(copy) + " -f null - 2>&1"), "");
    EXPECT_GT(test::decodeWithFfmpeg(copy, 44100, 2).size(), 2u * 44100 * 28 / 10);
    if (type == "MP3") {
      const test::mp3InfoFrame info = test::readMp3InfoFrame(copy);
      EXPECT_TRUE(info.found);
      EXPECT_EQ(long(info.frames), test::ffprobePackets(copy) + 1);
      EXPECT_GT(info.delay, 0);
    }
  }
}

// The folder of a recording removed under it, and removed and made again at once (as a sync
// tool does): the recording goes on, and all of it ends under its name.
TEST(compressedWritersTest, ARecordingWhoseFolderIsRemovedKeepsAllOfItUnderItsName) {
  for (const std::string type : {"WAV", "MP3", "M4A"}) {
    for (const bool madeAgain : {false, true}) {
      const std::string folder = "gone-" + type + (madeAgain ? "-again" : "");
      SCOPED_TRACE(folder);
      fs::create_directories(home() / folder);
      const std::string name = folder + "/call." + type;
      {
        auto writer = makeWriter(type, name, 2, 44100);
        feedCall(*writer, 1.5);
        fs::remove_all(home() / folder);
        if (madeAgain) fs::create_directories(home() / folder);
        feedCall(*writer, 1.5);
        EXPECT_EQ(writer->writeStatus(), 0);
      }
      std::vector<fs::path> files;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(home() / folder, ec)) files.push_back(e.path());
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files[0], home() / name);
      EXPECT_NEAR(test::ffprobeSeconds(files[0]), 3.0, 0.1);
      EXPECT_NEAR(test::decodeWithFfmpeg(files[0], 44100, 2).size() / 2 / 44100.0, 3.0, 0.1);
    }
  }
}

}  // namespace
}  // namespace recorder
