// tovaCAP: the call recorder.
#include <wx/app.h>

#include <cstdio>
#include <string>

#include "platform/coreaudio/AudioBackend.h"
#include "recorder/app/recApp.h"

int main(int argc, char** argv) {
  // The audio backend is chosen at start, so that a bad host description stops the program at once.
  if (std::string error; !coreaudio::installDefaultBackend(error)) {
    std::fprintf(stderr, "tovaCAP: %s\n", error.c_str());
    return 1;
  }
  const int status = wxEntry(argc, argv);
  return recorder::recApp::exitStatus.value_or(status);
}
