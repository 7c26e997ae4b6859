/* An outside program in plain C that prepares a file with the playback library while another
 * file plays, as a caller of cp_initFile may: the playing stops first, nothing reads the file
 * being replaced.
 *
 *   playback_plain_c_reinit UID   UID: a device with output that the host has
 * Exits 0 when every call succeeded; a crash is the fault this program looks for. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "playback/clipPlayer.h"

/* Two seconds of a 440 Hz square wave, 16-bit stereo at 48 kHz, as a WAV file. */
static int writeTone(FILE* f) {
  const uint32_t rate = 48000, frames = 2 * rate, bytes = frames * 4;
  uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                        1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  const uint32_t riff = bytes + 36, byteRate = rate * 4;
  for (int i = 0; i < 4; ++i) {
    header[4 + i] = (uint8_t)(riff >> (8 * i));
    header[24 + i] = (uint8_t)(rate >> (8 * i));
    header[28 + i] = (uint8_t)(byteRate >> (8 * i));
    header[40 + i] = (uint8_t)(bytes >> (8 * i));
  }
  if (fwrite(header, 1, sizeof header, f) != sizeof header) return -1;
  for (uint32_t i = 0; i < frames; ++i) {
    const int16_t v = (i / 55) % 2 ? 8000 : -8000;
    const uint8_t frame[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)v, (uint8_t)(v >> 8)};
    if (fwrite(frame, 1, 4, f) != 4) return -1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: playback_plain_c_reinit UID\n");
    return 2;
  }
  char path[] = "/tmp/playback-reinit-XXXXXX.wav";
  const int fd = mkstemps(path, 4);
  FILE* f = fd < 0 ? NULL : fdopen(fd, "wb");
  if (!f || writeTone(f) != 0 || fclose(f) != 0) {
    fprintf(stderr, "cannot write %s\n", path);
    return 2;
  }
  uint32_t device = 0;
  int32_t status = cp_getDeviceID(argv[1], &device);
  int failures = 0;
  if (status != 0) {
    fprintf(stderr, "%s: %d\n", argv[1], (int)status);
    failures = 1;
  }
  /* Each round starts the file and prepares it again a few device cycles later, while it plays. */
  const struct timespec cycles = {0, 30 * 1000 * 1000};
  for (int round = 0; round < 20 && !failures; ++round) {
    if ((status = cp_playFile(device, path)) != 0) {
      fprintf(stderr, "play, round %d: %d\n", round, (int)status);
      failures = 1;
      break;
    }
    nanosleep(&cycles, NULL);
    if ((status = cp_initFile(path)) != 0) {
      fprintf(stderr, "prepare while playing, round %d: %d\n", round, (int)status);
      failures = 1;
    }
    nanosleep(&cycles, NULL);
  }
  unlink(path);
  return failures;
}
