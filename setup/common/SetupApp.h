// The start of a setup utility: it refuses to run without its own root folder, brings up the
// simulated audio host (with the handsets its description attaches) when it counts handsets,
// and runs the toolkit with the program's own start-up.
#pragma once

#include <functional>

namespace setup {

struct SetupProgram {
  const char* name;          // for messages: "BeforeSetupNote"
  bool countsHandsets = false;
  // Runs inside the toolkit once it is up; answers whether the event loop is to run (false: the
  // program has done its work). Sets the exit status through exitWith().
  std::function<bool()> start;
};

// Returns the process's exit status: 2 when refused, 1 when the audio host could not start.
int runSetupProgram(int argc, char** argv, const SetupProgram& program);

// The status the program ends with; also leaves the toolkit's event loop when it runs.
void exitWith(int status);

}  // namespace setup
