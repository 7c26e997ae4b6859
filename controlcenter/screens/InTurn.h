// Steps that wait for Skype's answers without holding up the thread, done one after another:
// a step starts once the one before has said to go on. The data model's loads, its requests and
// its handling of Skype's texts are made of such steps, so that the order of the queries and of
// their effects is the order in which they were written down, however long Skype takes.
//
// A step gets `next` and calls it once, when its work is done: true to go on, false to stop (the
// steps still waiting are dropped). An answer may come at once (a test's scripted Skype): a step
// that goes on before it returns is followed by the next one in a loop, not in a deeper call, so
// that thousands of such answers in a row need no stack. Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace screens {

class InTurn : public std::enable_shared_from_this<InTurn> {
 public:
  using Next = std::function<void(bool goOn)>;
  using Step = std::function<void(Next next)>;
  // Once the last step went on (true), or once a step stopped (false).
  using Finished = std::function<void(bool completed)>;

  // An open sequence: each step added runs once the ones before it have gone on.
  static std::shared_ptr<InTurn> make();
  void add(Step step);
  // Drops the steps still waiting; the one under way may finish, and nothing follows it.
  void cancel();

  // The steps in turn, then `finished`.
  static void run(std::vector<Step> steps, Finished finished);
  // `each` for every item in turn, then `finished`.
  static void forEach(std::vector<std::string> items, std::function<void(const std::string& item, Next next)> each,
                      Finished finished);

 private:
  InTurn() = default;
  void runSteps();
  void stepDone(bool goOn);

  std::deque<Step> m_waiting;
  Finished m_finished;
  bool m_stepRunning = false;  // a step has started and not yet gone on
  bool m_looping = false;      // runSteps is on the stack
};

}  // namespace screens
