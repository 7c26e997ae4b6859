// The workspace: applications by name, as bundles under $KAVRO_ROOT/Applications.
//
// Launching runs the bundle's executable with its arguments passed directly (never through a
// shell), in a session of its own, detached from us: it outlives us and is not our child.
// The running applications are the processes whose executable lies in a bundle under the
// root, whoever started them, in the scope asked for: this user's own login session (the one
// whose single instances and recorder channel the session bus reaches, see
// foundation/LoginSession.h), or all of this user's sessions; never another user's. There is no
// window system to talk to yet: bringing an application forward is recorded (and handed to an
// optional handler) for tests and the demo.
// File operations take the original system's absolute paths and act under the root only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"

namespace workspace {

struct RunningApplication {
  std::string name;  // the bundle name without ".app"
  pid_t pid = 0;
  bool launchedByUs = false;
};

// Where running applications are looked for.
enum class Scope {
  LoginSession,        // this user's processes in this login session
  OtherLoginSessions,  // this user's processes in the user's other sessions
  User,                // this user's processes in any of the user's sessions
};

class Workspace {
 public:
  static Workspace& shared();

  // Starts the application; *pid receives the new process. False (reason in *error) when the
  // root, the bundle or its executable is missing or the program could not be started.
  bool launchApplication(const std::string& name, const std::vector<std::string>& arguments = {},
                         pid_t* pid = nullptr, std::string* error = nullptr);

  std::vector<RunningApplication> runningApplications(Scope scope = Scope::LoginSession) const;
  bool isApplicationRunning(const std::string& name, Scope scope = Scope::LoginSession) const;

  // Brings an application running in this login session forward; false when none runs here (one
  // of another session shows on another desktop).
  bool activateApplication(const std::string& name);
  // The applications brought forward so far, in order.
  std::vector<std::string> activations() const;
  // Called with the name on every activation (the demo prints it; a window system would act).
  void setActivationHandler(std::function<void(const std::string&)> handler);

  // Whether this program is the active application (its window has the user's attention). The
  // window layer says so; without windows it is never active.
  bool isActive() const;
  void setActive(bool active);
  // Reports user activity to the system, as a key press does: the display wakes (and leaves the
  // screen saver). Counted, and handed to an optional handler, for tests and the demo.
  void updateSystemActivity();
  int systemActivityReports() const;
  void setSystemActivityHandler(std::function<void()> handler);

  // Asks every process of the application in the scope to quit (SIGTERM); false when none runs.
  bool terminateApplication(const std::string& name, Scope scope = Scope::LoginSession);
  // Waits until no process of the application runs in the scope, at most `timeout` of clock time
  // (and about as much real time: the processes end in real time); true when none runs any more.
  bool waitUntilApplicationQuits(const std::string& name, foundation::Clock::duration timeout,
                                 Scope scope = Scope::LoginSession);

  // Opens what is at the original system's path, as the system's open command does: a bundle
  // (<Name>.app, an installer package) is started from its executable, with no arguments,
  // detached as launchApplication does. False (reason in *error) when nothing is there, the
  // path leaves the root, or it is not a bundle with an executable.
  bool openFile(const std::string& storedPath, std::string* error = nullptr);

  // Restarting the computer is recorded (and handed to an optional handler), never done.
  void restartComputer();
  int restartRequests() const;
  void setRestartHandler(std::function<void()> handler);

  // Whether something exists at the original system's absolute path, mapped under the root.
  bool fileExists(const std::string& storedPath) const;
  // Removes the file or folder (with its contents) at that path under the root. Refuses paths
  // outside the root (also through symbolic links) and the root itself.
  bool removeFile(const std::string& storedPath, std::string* error = nullptr);
  // The mapped path, when it stays under the root with the symbolic links of its folders
  // followed; nullopt (reason in *error) otherwise.
  std::optional<std::filesystem::path> pathUnderRoot(const std::string& storedPath,
                                                     std::string* error = nullptr) const;
  // Whether the user may delete what is at the path: it stays under the root, and its folder is
  // writable and searchable by the user (in a folder with the sticky bit, the user also owns
  // the item or the folder).
  bool isDeletableFile(const std::string& storedPath, std::string* error = nullptr) const;

 private:
  mutable std::mutex m_lock;
  std::set<pid_t> m_launched;
  std::vector<std::string> m_activations;
  std::function<void(const std::string&)> m_activationHandler;
  bool m_active = false;
  int m_restartRequests = 0;
  std::function<void()> m_restartHandler;
  int m_systemActivityReports = 0;
  std::function<void()> m_systemActivityHandler;

  bool launchExecutable(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                        pid_t* pid, std::string* error);
};

}  // namespace workspace
