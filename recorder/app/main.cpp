// tovaCAP: the call recorder.
#include <wx/app.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/coreaudio/AudioBackend.h"
#include "recorder/app/recApp.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("usage: tovacap [--help]   the call recorder: its window, and the commands of the control "
                  "applications on the session bus\n");
      return 0;
    }
  // A session that ends before the application could take the signal over still gets its quit
  // in order: the request is kept for the application.
  std::signal(SIGTERM, [](int) { recorder::recApp::quitBeforeStart = 1; });
  // A file that reaches the size limit fails its write (and the recording stops, reported)
  // instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // The audio backend is chosen at start, so that a bad host description stops the program at once.
  if (std::string error; !coreaudio::installDefaultBackend(error)) {
    std::fprintf(stderr, "tovaCAP: %s\n", error.c_str());
    return 1;
  }
  const int status = wxEntry(argc, argv);
  return recorder::recApp::exitStatus.value_or(status);
}
