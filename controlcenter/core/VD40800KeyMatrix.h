// The keys of the handsets on the VD40800 chip (the Kite-1 second version and the screen
// handset), which share one 5 x 5 key matrix and one rule for held keys.
//
// The command object reports every key event: a raw code row * 16 + column (0x11 to 0x55) when a
// key goes down, a code outside the matrix when it comes up. Each event is handed on as a press at
// once; a key counts as held when no further event comes within 0.8 s. A held Up or Down then
// repeats every 0.08 s, a held 0 gives No and Out, a held No hides the Skype window; other held
// keys do nothing. Any key event ends the hold of the key before it.
//
// Logical keys go to the handset's family (its handleKeyInput with a logical key). Everything
// runs on the thread that delivers the key events (the main thread); the timers are on its loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/RunLoop.h"

namespace kro {

class VD40800KeyMatrix {
 public:
  static constexpr double kLongPressDelay = 0.8;  // seconds without a key event
  static constexpr double kRepeatInterval = 0.08;  // a held Up or Down
  // Matrix size given to the command object's keyboard set-up (rows, columns).
  static constexpr uint8_t kRows = 5, kColumns = 5;

  // A logical key 1..26 with its attribute (KROPhone::kKeyPressed or kKeyHeld).
  using LogicalKeyHandler = std::function<void(int32_t key, int32_t keyAttr)>;

  explicit VD40800KeyMatrix(LogicalKeyHandler family);
  ~VD40800KeyMatrix();  // no check runs after
  VD40800KeyMatrix(const VD40800KeyMatrix&) = delete;
  VD40800KeyMatrix& operator=(const VD40800KeyMatrix&) = delete;

  // One key event of the command object: the press now, the held-key check 0.8 s later.
  void hidKeyNotification(uint8_t key);
  // The held-key check: acts only when no key event came since it was scheduled.
  void keyPressChecker(uint8_t rolling);
  // A raw code with kKeyPressed or kKeyHeld. Every code is remembered as the last key; codes
  // outside the matrix and other attributes do nothing more.
  void handleKeyInput(int32_t code, int32_t keyAttr);
  // Drops a pending check (the handset stops).
  void cancel();

  // The logical key of a raw code; 0 for a code outside the matrix.
  static int32_t logicalKey(int32_t code);
  int32_t lastKeyInput() const { return m_LastKeyInput; }

 private:
  void scheduleKeyPressChecker(double seconds);

  const LogicalKeyHandler m_family;
  uint8_t m_Rolling = 0;       // key events so far, modulo 256
  int32_t m_LastKeyInput = 0;  // raw code of the last key event
  std::shared_ptr<foundation::Timer> m_keyPressTimer;
};

}  // namespace kro
