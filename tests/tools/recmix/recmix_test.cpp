// recmix as its user meets it: usage, and errors that name the file and say what is wrong in
// words, with nothing of the media library's own chatter.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

struct result {
  int exit = -1;
  std::string out, err;
};

std::string readAll(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a shell command line in the test's home; its exit status and both outputs.
result runIn(const std::string& commandLine) {
  const fs::path home = kavro::test::TestEnvironment::home();
  const std::string command = "cd '" + home.string() + "' && (" + commandLine + ") >out.txt 2>err.txt; echo $?";
  result r;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[64] = {};
    if (fgets(buf, sizeof buf, p)) r.exit = std::atoi(buf);
    pclose(p);
  }
  r.out = readAll(home / "out.txt");
  r.err = readAll(home / "err.txt");
  return r;
}

const std::string kRecmix = std::string(KAVRO_BIN_DIR) + "/recmix";

TEST(recmixTest, HelpAnswersOneUsageLine) {
  for (const char* option : {"--help", "-h"}) {
    const result r = runIn(kRecmix + " " + option);
    EXPECT_EQ(r.exit, 0) << option;
    EXPECT_EQ(r.out,
              "usage: recmix [--mp3|--m4a] NEAR.wav FAR.wav OUT   mixes two sound files as the recorder would (WAV, or "
              "MP3 or M4A as the recorder's defaults)\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(runIn(kRecmix + " one.wav").exit, 2);
  EXPECT_EQ(runIn(kRecmix + " --ogg a.wav b.wav c.ogg").exit, 2);
}

TEST(recmixTest, ErrorsNameTheFileAndTheReasonInWords) {
  ASSERT_EQ(runIn("sox -n -r 8000 -c 1 -b 16 good.wav synth 1 sine 440 && cp good.wav taken.wav && "
                  "echo 'not sound' > text.wav && head -c 40 good.wav > cut.wav && "
                  "sox -n -r 8000 -c 1 packed.flac synth 1 sine 440 && sox good.wav packed.mp3").exit,
            0);
  struct Case {
    std::string commandLine;
    std::string error;
  };
  const Case cases[] = {
      {kRecmix + " missing.wav good.wav out1.wav", "recmix: cannot read missing.wav: no such file\n"},
      {kRecmix + " good.wav text.wav out2.wav", "recmix: cannot read text.wav: not a sound file that can be read\n"},
      // The media library has its say about this one; only ours reaches the user.
      {kRecmix + " cut.wav good.wav out3.wav", "recmix: cannot read cut.wav: not a sound file that can be read\n"},
      {kRecmix + " packed.flac good.wav out4.wav",
       "recmix: cannot read packed.flac: compressed sound; only uncompressed PCM can be read\n"},
      {kRecmix + " good.wav packed.mp3 out5.wav",
       "recmix: cannot read packed.mp3: compressed sound; only uncompressed PCM can be read\n"},
      {kRecmix + " --m4a good.wav good.wav taken.wav",
       "recmix: cannot create taken.wav: the file exists already (it is left as it is)\n"},
      {kRecmix + " good.wav good.wav taken.wav",
       "recmix: cannot create taken.wav: the file exists already (it is left as it is)\n"},
      {kRecmix + " good.wav good.wav no/such/folder.wav", "recmix: cannot create no/such/folder.wav: the file cannot be created\n"},
      {"ulimit -f 8; exec " + kRecmix + " good.wav good.wav small.wav",
       "recmix: cannot write small.wav: no room left (the disk is full or the file reached its size limit)\n"},
  };
  for (const Case& c : cases) {
    const result r = runIn(c.commandLine);
    EXPECT_EQ(r.exit, 1) << c.commandLine;
    EXPECT_EQ(r.err, c.error) << c.commandLine;
  }
}

TEST(recmixTest, WritesMp3AndM4aWithTheRecordersDefaults) {
  ASSERT_EQ(runIn("sox -n -r 48000 -c 1 -b 16 near.wav synth 3 sine 440 && "
                  "sox -n -r 8000 -c 2 -b 16 far.wav synth 2 sine 1000")
                .exit,
            0);
  struct Case {
    std::string option, out, probe;
  };
  const Case cases[] = {
      {"--mp3", "out.mp3", "codec_name=mp3\nsample_rate=44100\nchannels=2\nbit_rate=128000\n"},
      {"--m4a", "out.m4a", "codec_name=aac\nsample_rate=44100\nchannels=2\n"},
  };
  for (const Case& c : cases) {
    const result r = runIn(kRecmix + " " + c.option + " near.wav far.wav " + c.out);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("recmix: 3.000 s of audio in"), std::string::npos) << r.out;
    const result probe = runIn("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels" +
                               std::string(c.option == "--mp3" ? ",bit_rate" : "") +
                               " -of default=noprint_wrappers=1 " + c.out);
    EXPECT_EQ(probe.out, c.probe);
  }
}

}  // namespace
