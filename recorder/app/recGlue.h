// The recorder's small system glue, free of the toolkit: where its bundle and resources are,
// the per-user copy of its settings file, the user's preferred language, and the applets it
// runs to minimise, hide and raise itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace recorder {

// The bundle the program runs from (<Name>.app), found from the executable; tests set it.
std::string mainBundlePath();
void setMainBundlePath(const std::string& path);

// Path of a resource of the main bundle ("<bundle>/Contents/Resources/<name>.<extension>"),
// or "" when the bundle has no such resource. The settings resource ("TovaCAP", "rc") is
// writable: the per-user copy is answered, seeded from the bundle's file on first use.
std::string stFindResourceFile(const std::string& name, const std::string& extension);

// The first of the user's preferred languages ("zh-Hant", "en", ...), or "" when there is none.
std::string getUserLanguage();

// Runs a bundle applet ("minimize", "hide", "activate") with the system's script runner without
// waiting for it. The runner is started with its arguments passed directly (no shell):
// osascript "<applet path>/". Returns 0, or -1 when the applet or the runner is missing.
int32_t runApplet(const std::string& applet);
// Opens a web address in the user's browser (xdg-open, arguments passed directly), without
// waiting. Returns 0, or -1 when the opener could not be started.
int32_t openWebAddress(const std::string& address);
// Tests replace how the runner is started; the default spawns it and reaps it in the background.
using processSpawner = std::function<int32_t(const std::vector<std::string>& argv)>;
void setProcessSpawner(processSpawner spawner);

}  // namespace recorder
