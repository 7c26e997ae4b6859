// A source that feeds a processing unit by hand, as a capture unit's I/O thread would.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/coreaudio/CoreAudioTypes.h"
#include "recorder/engine/audioSource.h"
#include "recorder/engine/baseAudioProcUnit.h"

namespace recorder::test {

class fakeSource : public audioSource {
 public:
  explicit fakeSource(const coreaudio::AudioStreamBasicDescription& format) {
    streamFormat.reset(new coreaudio::AudioStreamBasicDescription(format));
  }

  // One cycle of a mono source: the samples in the source's own sample type.
  template <class T>
  int32_t feed(baseAudioProcUnit& unit, std::vector<T> samples) {
    coreaudio::AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0].mNumberChannels = 1;
    list.mBuffers[0].mDataByteSize = uint32_t(samples.size() * sizeof(T));
    list.mBuffers[0].mData = samples.data();
    uint32_t flags = 0;
    coreaudio::AudioTimeStamp stamp;
    return unit.process(this, &flags, &stamp, 1, uint32_t(samples.size()), &list);
  }
};

}  // namespace recorder::test
