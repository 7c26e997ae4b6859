// Status codes of the recorder engine. Everything else it returns is a platform status
// passed through unchanged (0 = success).
#pragma once

#include <cstdint>

namespace recorder {

constexpr int32_t kNoDevice = -192;           // no device, or no HAL output unit
constexpr int32_t kAllocationFailed = -152;   // buffer or queue memory could not be had
constexpr int32_t kWriterInitFailed = -50;    // the writer's lock could not be set up
constexpr int32_t kOutputFileExists = -48;    // the recording file exists already
constexpr int32_t kOutputFileNotCreated = -38;  // the recording file cannot be created
constexpr int32_t kNotAllowedNow = -18;       // not allowed in the current state
constexpr int32_t kRecordingFileFailed = -3201;  // the recording file cannot be created
// The recording file could not be written: no room left (a full disk or quota, the file size
// limit, the 4 GiB a WAV file can address), or any other I/O error.
constexpr int32_t kOutputDiskFull = -34;
constexpr int32_t kOutputFileWriteFailed = -36;

}  // namespace recorder
