// A processing unit in a source's chain: the gain unit, the file writers, the display updaters.
//
// Contract with the sources:
//  - process() runs on the source's real-time thread with one I/O cycle's buffers and may change
//    the samples in place; later units see the changed samples;
//  - pause() and stop() arrive after the source's audio unit stopped, so no process() call of
//    that source runs concurrently or later (until a restart);
//  - prepare() arrives on the thread that starts or resumes the source, before its audio unit
//    runs: whatever a unit needs for the source's cycles (converters, queues) is made there, so
//    that process() neither allocates nor waits;
//  - a unit may sit in several chains at once and keeps per-source state under the source key.
#pragma once

#include <cstdint>

#include "platform/coreaudio/CoreAudioTypes.h"
#include "recorder/engine/audioSource.h"

namespace recorder {

class baseAudioProcUnit {
 public:
  virtual ~baseAudioProcUnit() = default;

  virtual int32_t process(audioSource* source, uint32_t* ioActionFlags,
                          const coreaudio::AudioTimeStamp* timeStamp, uint32_t busNumber,
                          uint32_t frameCount, coreaudio::AudioBufferList* data) = 0;
  // The source's streamFormat was replaced (the capture unit was bound to another device).
  virtual int32_t updateSrcFormat(audioSource* source) = 0;
  virtual int32_t pause(audioSource* source) = 0;
  // The source stopped; it drops the unit from its chain right after.
  virtual int32_t stop(audioSource* source) = 0;
  // The source is about to start (or resume) calling process(). A failure keeps it from starting.
  virtual int32_t prepare(audioSource* /*source*/) { return 0; }
};

}  // namespace recorder
