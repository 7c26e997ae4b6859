#include "platform/coreaudio/AudioConverter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace coreaudio;

namespace {

// Converts `frames` frames held in `in` (one buffer per entry) and returns the output bytes of
// each output buffer.
std::vector<std::vector<uint8_t>> convert(const AudioStreamBasicDescription& from, const AudioStreamBasicDescription& to,
                                          std::vector<std::vector<uint8_t>> in, uint32_t frames) {
  std::unique_ptr<AudioConverter> converter;
  EXPECT_EQ(AudioConverter::create(from, to, converter), noErr);
  AudioBufferList inList;
  inList.mNumberBuffers = uint32_t(in.size());
  for (size_t i = 0; i < in.size(); ++i) inList.mBuffers[i] = AudioBuffer{1, uint32_t(in[i].size()), in[i].data()};
  const uint32_t outBuffers = (to.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ? to.mChannelsPerFrame : 1;
  std::vector<std::vector<uint8_t>> out(outBuffers, std::vector<uint8_t>(size_t(frames) * to.mBytesPerFrame + 64));
  AudioBufferList outList;
  outList.mNumberBuffers = outBuffers;
  for (uint32_t i = 0; i < outBuffers; ++i) outList.mBuffers[i] = AudioBuffer{1, uint32_t(out[i].size()), out[i].data()};
  uint32_t produced = uint32_t(out[0].size() / to.mBytesPerFrame);
  EXPECT_EQ(converter->convertComplexBuffer(frames, &inList, &produced, &outList), noErr);
  EXPECT_EQ(produced, frames);
  for (uint32_t i = 0; i < outBuffers; ++i) out[i].resize(outList.mBuffers[i].mDataByteSize);
  return out;
}

template <class T>
std::vector<uint8_t> bytesOf(const std::vector<T>& v) {
  std::vector<uint8_t> b(v.size() * sizeof(T));
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

template <class T>
std::vector<T> valuesOf(const std::vector<uint8_t>& b) {
  std::vector<T> v(b.size() / sizeof(T));
  std::memcpy(v.data(), b.data(), v.size() * sizeof(T));
  return v;
}

}  // namespace

// Out-of-range float (the gain unit goes up to 1.58) saturates in every integer format, a sample
// that is not a number is silence, mono to stereo copies the channel, and both layouts of the
// destination carry the same samples.
TEST(AudioConverter, FloatToIntegerSaturatesInEveryFormatAndLayout) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::vector<float> in = {-2.0f, -1.0f, 0.5f, 1.58f, nan, inf, -inf};
  const auto source = makeLinearPCM(48000, 1, 32, true, true);
  struct Case {
    uint32_t bits;
    bool isSigned;
    std::vector<int64_t> expected;
  };
  const std::vector<Case> cases = {
      {16, true, {-32768, -32768, 16384, 32767, 0, 0, 0}},
      {32, true, {INT32_MIN, INT32_MIN, 1 << 30, INT32_MAX, 0, 0, 0}},
      {8, false, {0, 0, 192, 255, 128, 128, 128}},
      {8, true, {-128, -128, 64, 127, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    for (bool interleaved : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.bits << " bits, signed " << c.isSigned << ", interleaved " << interleaved);
      const auto dest = makeLinearPCM(48000, 2, c.bits, false, interleaved, c.isSigned);
      const auto out = convert(source, dest, {bytesOf(in)}, uint32_t(in.size()));
      std::vector<int64_t> left, right;
      auto sample = [&](const std::vector<uint8_t>& b, size_t i) -> int64_t {
        if (c.bits == 16) return valuesOf<int16_t>(b)[i];
        if (c.bits == 32) return valuesOf<int32_t>(b)[i];
        return c.isSigned ? int64_t(int8_t(b[i])) : int64_t(b[i]);
      };
      for (size_t i = 0; i < in.size(); ++i) {
        left.push_back(interleaved ? sample(out[0], 2 * i) : sample(out[0], i));
        right.push_back(interleaved ? sample(out[0], 2 * i + 1) : sample(out[1], i));
      }
      EXPECT_EQ(left, c.expected);
      EXPECT_EQ(right, c.expected);
    }
  }
}

TEST(AudioConverter, IntegerToFloatAndStereoToMonoAverages) {
  const std::vector<int16_t> in = {1000, 3000, -32768, -32768, 8, 0};  // three stereo frames
  const auto out = convert(makeLinearPCM(44100, 2, 16, false, true), makeLinearPCM(44100, 1, 32, true, false),
                           {bytesOf(in)}, 3);
  EXPECT_EQ(valuesOf<float>(out[0]), (std::vector<float>{2000 / 32768.0f, -1.0f, 4 / 32768.0f}));

  const std::vector<uint8_t> u8 = {0, 128, 255};
  const auto f = convert(makeLinearPCM(8000, 1, 8, false, true, false), makeLinearPCM(8000, 1, 32, true, true), {u8}, 3);
  EXPECT_EQ(valuesOf<float>(f[0]), (std::vector<float>{-1.0f, 0.0f, 127 / 128.0f}));
}

namespace {
struct Feed {
  const std::vector<float>* samples;
  size_t next = 0;
  size_t chunk = 0;  // most frames per call
  int calls = 0;
};
OSStatus feed(void*, uint32_t* ioPackets, AudioBufferList* ioData, AudioStreamPacketDescription**, void* user) {
  auto* f = static_cast<Feed*>(user);
  ++f->calls;
  const size_t n = std::min<size_t>({*ioPackets, f->chunk, f->samples->size() - f->next});
  ioData->mBuffers[0].mData = const_cast<float*>(f->samples->data() + f->next);
  ioData->mBuffers[0].mDataByteSize = uint32_t(n * sizeof(float));
  f->next += n;
  *ioPackets = uint32_t(n);
  return noErr;
}
// Pulls the whole stream out through fillComplexBuffer, `request` frames at a time.
std::vector<float> pull(const std::vector<float>& input, size_t chunk, uint32_t request) {
  std::unique_ptr<AudioConverter> converter;
  EXPECT_EQ(AudioConverter::create(makeLinearPCM(44100, 1, 32, true, true), makeLinearPCM(48000, 1, 32, true, true),
                                   converter),
            noErr);
  Feed f{&input, 0, chunk};
  std::vector<float> out, block(request);
  for (int guard = 0; guard < 100000; ++guard) {
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0] = AudioBuffer{1, uint32_t(block.size() * sizeof(float)), block.data()};
    uint32_t frames = request;
    EXPECT_EQ(converter->fillComplexBuffer(feed, &f, &frames, &list), noErr);
    out.insert(out.end(), block.begin(), block.begin() + frames);
    if (frames < request) break;  // the end of the stream
  }
  return out;
}
}  // namespace

// The resampler's history carries over from call to call: a stream pulled in small, uneven
// pieces equals the stream pulled at once, and the end of the stream delivers the tail.
TEST(AudioConverter, KeepsResamplerStateAcrossCalls) {
  std::vector<float> input(44100 / 10);
  for (size_t i = 0; i < input.size(); ++i) input[i] = float(0.8 * std::sin(2 * M_PI * 1000.0 * double(i) / 44100));
  const auto whole = pull(input, input.size(), 8192);
  const auto pieces = pull(input, 37, 100);
  ASSERT_EQ(whole.size(), pieces.size());
  EXPECT_NEAR(double(whole.size()), 4800.0, 2.0);
  for (size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(whole[i], pieces[i], 1e-6) << "frame " << i;
  // And it is still the 1 kHz tone at 48 kHz: compare with the ideal in the middle.
  for (size_t i = 1000; i < 3000; i += 97)
    EXPECT_NEAR(whole[i], 0.8 * std::sin(2 * M_PI * 1000.0 * double(i) / 48000), 0.01) << "frame " << i;
}

TEST(AudioConverter, RefusesFormatsOutsideLinearPCM) {
  std::unique_ptr<AudioConverter> converter;
  auto bigEndian = makeLinearPCM(48000, 2, 16, false, true);
  bigEndian.mFormatFlags |= kAudioFormatFlagIsBigEndian;
  auto mp3 = makeLinearPCM(48000, 2, 16, false, true);
  mp3.mFormatID = fourCC(".mp3");
  auto threeToTwo = makeLinearPCM(48000, 3, 16, false, true);
  for (const auto& bad : {bigEndian, mp3, threeToTwo})
    EXPECT_EQ(AudioConverter::create(bad, makeLinearPCM(48000, 2, 32, true, false), converter),
              kAudioConverterErr_FormatNotSupported);
  EXPECT_FALSE(converter);
}

namespace {
// One call's output bytes (every output buffer, one after the other) for `frames` frames of a
// tone in `from`, converted by `converter`.
std::vector<uint8_t> convertTone(AudioConverter& converter, const AudioStreamBasicDescription& from,
                                 const AudioStreamBasicDescription& to, uint32_t frames) {
  const uint32_t inBuffers = (from.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ? from.mChannelsPerFrame : 1;
  const uint32_t samplesPerBuffer = frames * (inBuffers == 1 ? from.mChannelsPerFrame : 1);
  std::vector<std::vector<uint8_t>> in(inBuffers);
  for (auto& buffer : in) {
    for (uint32_t i = 0; i < samplesPerBuffer; ++i) {
      const double v = 0.7 * std::sin(double(i) * 0.05);
      if (from.mFormatFlags & kAudioFormatFlagIsFloat) {
        const float f = float(v);
        buffer.insert(buffer.end(), reinterpret_cast<const uint8_t*>(&f), reinterpret_cast<const uint8_t*>(&f) + 4);
      } else {
        const int16_t s = int16_t(v * 32767);
        buffer.insert(buffer.end(), reinterpret_cast<const uint8_t*>(&s), reinterpret_cast<const uint8_t*>(&s) + 2);
      }
    }
  }
  AudioBufferList inList;
  inList.mNumberBuffers = inBuffers;
  for (uint32_t i = 0; i < inBuffers; ++i) inList.mBuffers[i] = AudioBuffer{1, uint32_t(in[i].size()), in[i].data()};
  const uint32_t outBuffers = (to.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ? to.mChannelsPerFrame : 1;
  std::vector<std::vector<uint8_t>> out(outBuffers, std::vector<uint8_t>(size_t(frames) * 4 * to.mBytesPerFrame));
  AudioBufferList outList;
  outList.mNumberBuffers = outBuffers;
  for (uint32_t i = 0; i < outBuffers; ++i) outList.mBuffers[i] = AudioBuffer{1, uint32_t(out[i].size()), out[i].data()};
  uint32_t taken = 0, produced = frames * 4;
  EXPECT_EQ(converter.convertComplexBuffer(frames, &inList, &taken, &produced, &outList), noErr);
  EXPECT_GT(produced, 0u);
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < outBuffers; ++i)
    bytes.insert(bytes.end(), out[i].begin(), out[i].begin() + outList.mBuffers[i].mDataByteSize);
  return bytes;
}
}  // namespace

// Converters between the same formats share what setting them up builds: a converter made after
// another one went, and one reset after converting, convert exactly as the first one did (no
// history of the earlier stream, the same channel matrix).
TEST(AudioConverter, ALaterConverterBetweenTheSameFormatsConvertsAsTheFirst) {
  struct Case {
    AudioStreamBasicDescription from, to;
  };
  // Rates no other test here uses, so the first converter of each is made from nothing.
  const Case cases[] = {
      {makeLinearPCM(22050, 2, 32, true, true), makeLinearPCM(16000, 1, 16, false, false)},
      {makeLinearPCM(11025, 1, 16, false, true), makeLinearPCM(32000, 2, 32, true, false)},
      {makeLinearPCM(32000, 2, 32, true, true), makeLinearPCM(32000, 2, 32, true, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.mSampleRate);
    std::vector<uint8_t> first;
    {
      std::unique_ptr<AudioConverter> converter;
      ASSERT_EQ(AudioConverter::create(c.from, c.to, converter), noErr);
      first = convertTone(*converter, c.from, c.to, 3000);
      convertTone(*converter, c.from, c.to, 777);  // leaves history behind
    }
    std::unique_ptr<AudioConverter> later;
    ASSERT_EQ(AudioConverter::create(c.from, c.to, later), noErr);
    EXPECT_EQ(convertTone(*later, c.from, c.to, 3000), first);
    ASSERT_EQ(later->reset(), noErr);
    EXPECT_EQ(convertTone(*later, c.from, c.to, 3000), first);
  }
}
