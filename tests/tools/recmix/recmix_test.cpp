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
    EXPECT_EQ(r.out, "usage: recmix NEAR.wav FAR.wav OUT.wav   mixes two sound files as the recorder would\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(runIn(kRecmix + " one.wav").exit, 2);
}

TEST(recmixTest, ErrorsNameTheFileAndTheReasonInWords) {
  ASSERT_EQ(runIn("sox -n -r 8000 -c 1 -b 16 good.wav synth 1 sine 440 && cp good.wav taken.wav && "
                  "echo 'not sound' > text.wav && head -c 40 good.wav > cut.wav && "
                  "sox -n -r 8000 -c 1 packed.flac synth 1 sine 440").exit,
            0);
  struct Case {
    std::string commandLine;
    std::string error;
  };
  const Case cases[] = {
      {kRecmix + " missing.wav good.wav out1.wav", "recmix: cannot read missing.wav: no such file\n"},
      {kRecmix + " good.wav text.wav out2.wav", "recmix: cannot read text.wav: not a sound file recmix can read\n"},
      // The media library has its say about this one; only ours reaches the user.
      {kRecmix + " cut.wav good.wav out3.wav", "recmix: cannot read cut.wav: not a sound file recmix can read\n"},
      {kRecmix + " packed.flac good.wav out4.wav",
       "recmix: cannot read packed.flac: compressed sound; only uncompressed PCM can be read\n"},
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

}  // namespace
