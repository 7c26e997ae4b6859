// tovaCAP: the call recorder.
#include <wx/app.h>

#include <cstdio>
#include <exception>

#include "platform/sim/audio/SimAudioHost.h"
#include "recorder/app/recApp.h"

int main(int argc, char** argv) {
  // The audio backend is chosen once, at start: today the simulated host.
  try {
    sim::SimAudioHost::install();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tovaCAP: %s\n", e.what());
    return 1;
  }
  const int status = wxEntry(argc, argv);
  return recorder::recApp::exitStatus.value_or(status);
}
