/* An outside program in plain C that plays a file with the playback library and sets nothing up:
 * whatever audio system the machine offers is chosen by the library on its first call.
 *
 *   playback_plain_c_player UID FILE SECONDS   plays FILE on the device UID, then waits SECONDS
 *                                              or until it is asked to end (SIGTERM)
 * Exits 0 when the library took the file; else prints what it got. */
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "playback/clipPlayer.h"

static void endWait(int signal) { (void)signal; }

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: playback_plain_c_player UID FILE SECONDS\n");
    return 2;
  }
  uint32_t device = 0;
  int32_t status = cp_getDeviceID(argv[1], &device);
  if (status != 0) {
    fprintf(stderr, "%s: %d\n", argv[1], (int)status);
    return 1;
  }
  status = cp_playFile(device, argv[2]);
  if (status != 0) {
    fprintf(stderr, "%s: %d\n", argv[2], (int)status);
    return 1;
  }
  const double seconds = atof(argv[3]);
  struct timespec wait = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
  struct sigaction ask = {0};
  ask.sa_handler = endWait;
  sigaction(SIGTERM, &ask, NULL);  /* the wait ends early, with the program's own exit */
  nanosleep(&wait, NULL);
  return 0;
}
