/* The playback library: plays one sound file, once, on one audio output device. One player
 * exists per process; starting a file stops the one playing. Every function returns 0 on
 * success, an audio services status, or -192 / -152 (see below). Use from one thread at a time. */
#ifndef KAVRO_PLAYBACK_CLIPPLAYER_H
#define KAVRO_PLAYBACK_CLIPPLAYER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CP_EXPORT __attribute__((visibility("default")))

/* Makes the player for an output device, releasing any earlier one. -192: the device has no
 * output channels, or there is no hardware output unit. */
CP_EXPORT int32_t cp_initPlayer(uint32_t deviceID);
/* Opens a file (POSIX path, UTF-8) for the existing player; a file that plays stops first. -192
 * when there is no player. */
CP_EXPORT int32_t cp_initFile(const char* path);
/* Plays a file on a device and returns at once; the sound stops by itself at the end of the
 * file. On failure no player remains. */
CP_EXPORT int32_t cp_playFile(uint32_t deviceID, const char* path);
/* Finds the device whose unique id equals uid exactly. -192: none has it (outDeviceID is left
 * alone). Devices whose unique id cannot be read are passed over. */
CP_EXPORT int32_t cp_getDeviceID(const char* uid, uint32_t* outDeviceID);

#ifdef __cplusplus
}
#endif

#endif
