#include "controlcenter/screens/InTurn.h"

#include <utility>

namespace screens {

std::shared_ptr<InTurn> InTurn::make() { return std::shared_ptr<InTurn>(new InTurn()); }

void InTurn::add(Step step) {
  m_waiting.push_back(std::move(step));
  runSteps();
}

void InTurn::cancel() {
  m_waiting.clear();
  m_finished = nullptr;
}

void InTurn::run(std::vector<Step> steps, Finished finished) {
  auto turn = make();
  turn->m_finished = std::move(finished);
  for (auto& step : steps) turn->m_waiting.push_back(std::move(step));
  // The last step runs while the sequence holds itself (runSteps), so it may use it directly.
  InTurn* raw = turn.get();
  turn->m_waiting.push_back([raw](Next next) {
    if (auto finishedNow = std::exchange(raw->m_finished, nullptr)) finishedNow(true);
    next(true);
  });
  turn->runSteps();
}

void InTurn::forEach(std::vector<std::string> items, std::function<void(const std::string& item, Next next)> each,
                     Finished finished) {
  std::vector<Step> steps;
  steps.reserve(items.size());
  for (auto& item : items) steps.push_back([item = std::move(item), each](Next next) { each(item, std::move(next)); });
  run(std::move(steps), std::move(finished));
}

void InTurn::runSteps() {
  if (m_looping || m_stepRunning) return;
  // A step's `next` holds the sequence while the step waits; here the loop holds it.
  const auto self = shared_from_this();
  m_looping = true;
  while (!m_stepRunning && !m_waiting.empty()) {
    Step step = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_stepRunning = true;
    step([self](bool goOn) { self->stepDone(goOn); });
  }
  m_looping = false;
}

void InTurn::stepDone(bool goOn) {
  m_stepRunning = false;
  if (!goOn) {
    m_waiting.clear();
    if (auto finishedNow = std::exchange(m_finished, nullptr)) finishedNow(false);
    return;
  }
  runSteps();  // inside the loop this returns at once, and the loop takes the next step
}

}  // namespace screens
