#include "recorder/engine/agcUnit.h"

#include <algorithm>

namespace recorder {

int32_t agcUnit::process(audioSource*, uint32_t*, const coreaudio::AudioTimeStamp*, uint32_t,
                         uint32_t frameCount, coreaudio::AudioBufferList* data) {
  if (!enabled || data == nullptr || data->mNumberBuffers == 0) return 0;
  coreaudio::AudioBuffer& first = data->mBuffers[0];
  if (first.mData == nullptr) return 0;
  // Never run past the buffer, whatever frame count the cycle claims.
  const uint32_t n = std::min<uint32_t>(frameCount, first.mDataByteSize / sizeof(float));
  float* samples = static_cast<float*>(first.mData);
  // Not clipped here: the converter to the file format saturates.
  for (uint32_t i = 0; i < n; ++i) samples[i] = static_cast<float>(samples[i] * kGain);
  return 0;
}

}  // namespace recorder
