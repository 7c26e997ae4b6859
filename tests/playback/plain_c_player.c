/* An outside program in plain C that plays a file with the playback library and sets nothing up:
 * whatever audio system the machine offers is chosen by the library on its first call.
 *
 *   playback_plain_c_player UID FILE SECONDS   plays FILE on the device UID, then waits until its
 *                                              standard input ends, at most SECONDS
 * (the sound is played while the program lives: the caller ends it once it heard the whole file).
 * Exits 0 when the library took the file; else prints what it got. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "playback/clipPlayer.h"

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
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double passed = (double)(now.tv_sec - start.tv_sec) + (double)(now.tv_nsec - start.tv_nsec) / 1e9;
    const long left = (long)((atof(argv[3]) - passed) * 1000);
    struct pollfd in = {0, POLLIN, 0};
    char buffer[64];
    if (left <= 0 || poll(&in, 1, (int)left) <= 0 || read(0, buffer, sizeof buffer) <= 0) break;
  }
  return 0;
}
