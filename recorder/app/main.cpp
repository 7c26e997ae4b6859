// tovaCAP: the call recorder.
#include <wx/app.h>

#include "platform/sim/audio/SimAudioHost.h"
#include "recorder/app/recApp.h"

int main(int argc, char** argv) {
  // The audio backend is chosen once, at start: today the simulated host.
  sim::SimAudioHost::install();
  const int status = wxEntry(argc, argv);
  return recorder::recApp::exitStatus.value_or(status);
}
