// One running copy of a program in the login session, found on the D-Bus session bus. The copy
// that starts first owns the program's name there and answers reopen requests; a later start of
// the program finds the name owned, asks the owner to reopen (show its window) and ends.
//
//   name       com.kavro.<program>   (for example com.kavro.ControlCenter)
//   path       /com/kavro/Application
//   interface  com.kavro.Application
//   method     Reopen()
//
// Any D-Bus tool can ask, for example:
//   gdbus call --session --dest com.kavro.ControlCenter --object-path /com/kavro/Application
//     --method com.kavro.Application.Reopen
//
// The bus traffic runs on a thread of its own; the reopen work runs on the main run loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace foundation {

class SingleInstance {
 public:
  static constexpr const char* kObjectPath = "/com/kavro/Application";
  static constexpr const char* kInterface = "com.kavro.Application";
  static constexpr const char* kReopen = "Reopen";

  enum class Claim {
    Owned,     // this copy is the one: its reopen requests come to `onReopen`
    Taken,     // another copy owns the name
    NoBus,     // no session bus: nothing to own, nothing to ask
  };

  // Claims `busName` for this process; `onReopen` then runs on the main run loop for each reopen
  // request, for as long as the returned object lives (it answers requests that come while the
  // program is still starting, and runs their work once the main run loop runs).
  static std::unique_ptr<SingleInstance> claim(const std::string& busName, std::function<void()> onReopen,
                                               Claim& result);

  // Asks the copy that owns `busName` to reopen; false when no copy answered.
  static bool askToReopen(const std::string& busName);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace foundation
