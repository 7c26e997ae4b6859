/* An outside program in plain C that uses the playback library and sets nothing up: the audio
 * stand-in must choose its backend by itself on the first call.
 *
 *   playback_plain_c_program UID            UID: a device with output that the host has
 *   playback_plain_c_program --absent UID   no audio system answers: UID is not found either
 * Exits 0 when the library answers with its own codes; else prints what it got. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "playback/clipPlayer.h"

static int expect(const char* what, int32_t got, int32_t wanted) {
  if (got == wanted) return 0;
  fprintf(stderr, "%s: %d, expected %d\n", what, (int)got, (int)wanted);
  return 1;
}

int main(int argc, char** argv) {
  const int absent = argc == 3 && strcmp(argv[1], "--absent") == 0;
  if (argc != 2 && !absent) {
    fprintf(stderr, "usage: playback_plain_c_program [--absent] UID\n");
    return 2;
  }
  uint32_t device = 0;
  uint32_t untouched = 77;
  int failures = 0;
  failures += expect("unknown device", cp_getDeviceID("NoSuchDevice", &untouched), -192);
  failures += expect("unknown device leaves the id alone", (int32_t)untouched, 77);
  if (absent) {
    failures += expect(argv[2], cp_getDeviceID(argv[2], &device), -192);
    return failures ? 1 : 0;
  }
  failures += expect(argv[1], cp_getDeviceID(argv[1], &device), 0);
  failures += expect("a device found has an id", device != 0, 1);
  failures += expect("player for it", cp_initPlayer(device), 0);
  return failures ? 1 : 0;
}
