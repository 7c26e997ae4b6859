// A desktop's tray, as far as programs see it: the owner of the screen's tray selection, for as
// long as this object lives.
#pragma once

#include <memory>

namespace recorder::test {

class fakeTray {
 public:
  fakeTray();
  ~fakeTray();
  fakeTray(const fakeTray&) = delete;
  fakeTray& operator=(const fakeTray&) = delete;

 private:
  unsigned long m_window = 0;
};

}  // namespace recorder::test
