// Format conversion on top of libswresample. The resampler buffers what it cannot deliver yet,
// so the converter keeps a stream's state across calls; the pointer tables and the staging area
// for signed 8-bit input are members, so a call of a size seen before allocates nothing.
#include "platform/coreaudio/AudioConverter.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace coreaudio {

namespace {

constexpr uint32_t kMaxChannels = AudioBufferList::kMaxBuffers;

bool interleaved(const AudioStreamBasicDescription& f) {
  return (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0 || f.mChannelsPerFrame == 1;
}

// The resampler's sample format for a description, or AV_SAMPLE_FMT_NONE.
AVSampleFormat sampleFormatOf(const AudioStreamBasicDescription& f) {
  if (f.mFormatID != kAudioFormatLinearPCM) return AV_SAMPLE_FMT_NONE;
  if (f.mFormatFlags & kAudioFormatFlagIsBigEndian) return AV_SAMPLE_FMT_NONE;
  if (f.mChannelsPerFrame == 0 || f.mChannelsPerFrame > kMaxChannels) return AV_SAMPLE_FMT_NONE;
  if (f.mFramesPerPacket > 1) return AV_SAMPLE_FMT_NONE;
  const uint32_t bytes = f.mBitsPerChannel / 8;
  if (f.mBitsPerChannel % 8 != 0) return AV_SAMPLE_FMT_NONE;
  const uint32_t expectedFrameBytes = bytes * (interleaved(f) ? f.mChannelsPerFrame : 1);
  if (f.mBytesPerFrame != 0 && f.mBytesPerFrame != expectedFrameBytes) return AV_SAMPLE_FMT_NONE;
  AVSampleFormat packed = AV_SAMPLE_FMT_NONE;
  if (f.mFormatFlags & kAudioFormatFlagIsFloat) {
    if (f.mBitsPerChannel == 32) packed = AV_SAMPLE_FMT_FLT;
    else if (f.mBitsPerChannel == 64) packed = AV_SAMPLE_FMT_DBL;
  } else if (f.mBitsPerChannel == 8) {
    packed = AV_SAMPLE_FMT_U8;  // signed 8-bit is flipped to unsigned around the resampler
  } else if (f.mFormatFlags & kAudioFormatFlagIsSignedInteger) {
    if (f.mBitsPerChannel == 16) packed = AV_SAMPLE_FMT_S16;
    else if (f.mBitsPerChannel == 32) packed = AV_SAMPLE_FMT_S32;
  }
  if (packed == AV_SAMPLE_FMT_NONE) return packed;
  return interleaved(f) ? packed : av_get_planar_sample_fmt(packed);
}

bool isSigned8(const AudioStreamBasicDescription& f) {
  return f.mBitsPerChannel == 8 && !(f.mFormatFlags & kAudioFormatFlagIsFloat) &&
         (f.mFormatFlags & kAudioFormatFlagIsSignedInteger);
}

AVChannelLayout layoutFor(uint32_t channels) {
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, int(channels));
  return layout;
}

}  // namespace

bool isSupportedPCM(const AudioStreamBasicDescription& format) {
  return sampleFormatOf(format) != AV_SAMPLE_FMT_NONE;
}

struct AudioConverter::Impl {
  AudioStreamBasicDescription src, dst;
  AVSampleFormat srcFormat = AV_SAMPLE_FMT_NONE, dstFormat = AV_SAMPLE_FMT_NONE;
  SwrContext* swr = nullptr;
  bool resampling = false;
  bool srcSigned8 = false, dstSigned8 = false;
  uint32_t srcBuffers = 1, dstBuffers = 1;
  uint32_t srcBytesPerFrame = 0, dstBytesPerFrame = 0;  // per buffer
  bool draining = false;  // the input ended; what the resampler holds is still being delivered
  AudioBufferList inList;
  std::vector<uint8_t> staging;  // signed 8-bit input, flipped to unsigned

  ~Impl() { swr_free(&swr); }

  OSStatus open() {
    swr_free(&swr);
    AVChannelLayout inLayout = layoutFor(src.mChannelsPerFrame);
    AVChannelLayout outLayout = layoutFor(dst.mChannelsPerFrame);
    int inRate = int(std::lround(src.mSampleRate > 0 ? src.mSampleRate : dst.mSampleRate));
    int outRate = int(std::lround(dst.mSampleRate > 0 ? dst.mSampleRate : src.mSampleRate));
    if (inRate <= 0) inRate = outRate = 44100;  // neither says: the rate does not matter
    resampling = inRate != outRate;
    int rc = swr_alloc_set_opts2(&swr, &outLayout, dstFormat, outRate, &inLayout, srcFormat, inRate, 0, nullptr);
    if (rc < 0) return kAudioConverterErr_FormatNotSupported;
    if (src.mChannelsPerFrame != dst.mChannelsPerFrame) {
      // Mono to stereo copies the channel to both sides at full level; stereo to mono averages.
      double matrix[2 * 2] = {};
      if (src.mChannelsPerFrame == 1 && dst.mChannelsPerFrame == 2) {
        matrix[0] = 1.0;
        matrix[1] = 1.0;
      } else if (src.mChannelsPerFrame == 2 && dst.mChannelsPerFrame == 1) {
        matrix[0] = 0.5;
        matrix[1] = 0.5;
      } else {
        return kAudioConverterErr_FormatNotSupported;
      }
      if (swr_set_matrix(swr, matrix, int(src.mChannelsPerFrame)) < 0) return kAudioConverterErr_FormatNotSupported;
    }
    if (swr_init(swr) < 0) return kAudioConverterErr_FormatNotSupported;
    draining = false;
    return noErr;
  }

  // Points `ptrs` at the buffers of `list`, `offsetFrames` frames in.
  static void pointers(const AudioBufferList& list, uint32_t buffers, uint32_t bytesPerFrame, uint32_t offsetFrames,
                       uint8_t* (&ptrs)[kMaxChannels]) {
    for (uint32_t i = 0; i < buffers; ++i)
      ptrs[i] = static_cast<uint8_t*>(list.mBuffers[i].mData) + size_t(offsetFrames) * bytesPerFrame;
  }

  uint32_t capacityOf(const AudioBufferList& list) const {
    if (list.mNumberBuffers < dstBuffers) return 0;
    uint32_t cap = UINT32_MAX;
    for (uint32_t i = 0; i < dstBuffers; ++i) {
      if (!list.mBuffers[i].mData) return 0;
      cap = std::min(cap, list.mBuffers[i].mDataByteSize / dstBytesPerFrame);
    }
    return cap;
  }

  // Runs the resampler into out at `produced`; in == nullptr drains it. Returns frames or < 0.
  int run(AudioBufferList& out, uint32_t produced, uint32_t room, const uint8_t* const* in, int inFrames) {
    uint8_t* outPtrs[kMaxChannels];
    pointers(out, dstBuffers, dstBytesPerFrame, produced, outPtrs);
    return swr_convert(swr, outPtrs, int(room), const_cast<const uint8_t**>(in), inFrames);
  }

  OSStatus fill(AudioConverter* self, AudioConverterComplexInputDataProc proc, void* userData, uint32_t* ioPackets,
                AudioBufferList* out) {
    const uint32_t cap = std::min(*ioPackets, capacityOf(*out));
    uint32_t produced = 0;
    OSStatus status = noErr;
    static const uint8_t* const kNoInput[kMaxChannels] = {};

    if (draining) {
      int n = cap ? run(*out, 0, cap, nullptr, 0) : 0;
      if (n > 0) {
        finish(out, uint32_t(n), ioPackets);
        return noErr;
      }
      if (OSStatus rc = open(); rc != noErr) return rc;  // the old stream is over: start afresh
    }
    // What the resampler still holds from the last call comes first.
    if (cap > 0) {
      int n = run(*out, 0, cap, kNoInput, 0);
      if (n > 0) produced = uint32_t(n);
    }
    while (produced < cap) {
      const uint32_t room = cap - produced;
      uint32_t want = room;
      if (resampling) want = uint32_t(std::ceil(double(room) * src.mSampleRate / dst.mSampleRate)) + 1;
      inList.mNumberBuffers = srcBuffers;
      for (uint32_t i = 0; i < srcBuffers; ++i) {
        inList.mBuffers[i].mNumberChannels = srcBuffers == 1 ? src.mChannelsPerFrame : 1;
        inList.mBuffers[i].mData = nullptr;
        inList.mBuffers[i].mDataByteSize = want * srcBytesPerFrame;
      }
      uint32_t packets = want;
      AudioStreamPacketDescription* descriptions = nullptr;
      OSStatus st = proc(self, &packets, &inList, &descriptions, userData);
      if (packets > 0) {
        for (uint32_t i = 0; i < srcBuffers; ++i) {
          if (!inList.mBuffers[i].mData) return kAudioConverterErr_InvalidInputSize;
          packets = std::min(packets, inList.mBuffers[i].mDataByteSize / srcBytesPerFrame);
        }
      }
      if (packets == 0) {
        if (st != noErr) {
          status = st;
          break;
        }
        // End of the stream: deliver what the resampler holds.
        draining = true;
        if (resampling) {
          int n = run(*out, produced, room, nullptr, 0);
          if (n > 0) produced += uint32_t(n);
        }
        break;
      }
      const uint8_t* inPtrs[kMaxChannels];
      for (uint32_t i = 0; i < srcBuffers; ++i) inPtrs[i] = static_cast<const uint8_t*>(inList.mBuffers[i].mData);
      if (srcSigned8) {
        const size_t bytes = size_t(packets) * srcBytesPerFrame;
        if (staging.size() < bytes * srcBuffers) staging.resize(bytes * srcBuffers);
        for (uint32_t i = 0; i < srcBuffers; ++i) {
          uint8_t* dstBytes = staging.data() + i * bytes;
          for (size_t k = 0; k < bytes; ++k) dstBytes[k] = inPtrs[i][k] ^ 0x80;
          inPtrs[i] = dstBytes;
        }
      }
      int n = run(*out, produced, room, inPtrs, int(packets));
      if (n < 0) {
        status = kAudioConverterErr_InvalidInputSize;
        break;
      }
      produced += uint32_t(n);
      if (st != noErr) {
        status = st;
        break;
      }
    }
    finish(out, produced, ioPackets);
    return status;
  }

  void finish(AudioBufferList* out, uint32_t produced, uint32_t* ioPackets) {
    for (uint32_t i = 0; i < dstBuffers; ++i) {
      out->mBuffers[i].mDataByteSize = produced * dstBytesPerFrame;
      if (dstSigned8) {
        auto* bytes = static_cast<uint8_t*>(out->mBuffers[i].mData);
        for (uint32_t k = 0; k < produced * dstBytesPerFrame; ++k) bytes[k] ^= 0x80;
      }
    }
    *ioPackets = produced;
  }
};

OSStatus AudioConverter::create(const AudioStreamBasicDescription& source,
                                const AudioStreamBasicDescription& destination, std::unique_ptr<AudioConverter>& out) {
  auto impl = std::make_unique<Impl>();
  impl->src = source;
  impl->dst = destination;
  impl->srcFormat = sampleFormatOf(source);
  impl->dstFormat = sampleFormatOf(destination);
  if (impl->srcFormat == AV_SAMPLE_FMT_NONE || impl->dstFormat == AV_SAMPLE_FMT_NONE)
    return kAudioConverterErr_FormatNotSupported;
  impl->srcSigned8 = isSigned8(source);
  impl->dstSigned8 = isSigned8(destination);
  impl->srcBuffers = interleaved(source) ? 1 : source.mChannelsPerFrame;
  impl->dstBuffers = interleaved(destination) ? 1 : destination.mChannelsPerFrame;
  impl->srcBytesPerFrame = (source.mBitsPerChannel / 8) * (interleaved(source) ? source.mChannelsPerFrame : 1);
  impl->dstBytesPerFrame =
      (destination.mBitsPerChannel / 8) * (interleaved(destination) ? destination.mChannelsPerFrame : 1);
  if (OSStatus rc = impl->open(); rc != noErr) return rc;
  out.reset(new AudioConverter(std::move(impl)));
  return noErr;
}

AudioConverter::AudioConverter(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
AudioConverter::~AudioConverter() = default;

OSStatus AudioConverter::fillComplexBuffer(AudioConverterComplexInputDataProc inputProc, void* inputProcUserData,
                                           uint32_t* ioOutputDataPacketSize, AudioBufferList* outOutputData,
                                           AudioStreamPacketDescription*) {
  if (!inputProc || !ioOutputDataPacketSize || !outOutputData) return kAudio_ParamError;
  return m_impl->fill(this, inputProc, inputProcUserData, ioOutputDataPacketSize, outOutputData);
}

namespace {
struct PushInput {
  const AudioBufferList* data;
  uint32_t frames;
  uint32_t offset;
  uint32_t bytesPerFrame;
};
constexpr OSStatus kPushInputUsedUp = OSStatus(fourCC("used"));

OSStatus pushInputProc(void*, uint32_t* ioPackets, AudioBufferList* ioData, AudioStreamPacketDescription** desc,
                       void* userData) {
  auto* in = static_cast<PushInput*>(userData);
  if (desc) *desc = nullptr;
  const uint32_t left = in->frames - in->offset;
  if (left == 0) {
    *ioPackets = 0;
    return kPushInputUsedUp;
  }
  const uint32_t n = std::min(*ioPackets, left);
  for (uint32_t i = 0; i < ioData->mNumberBuffers && i < in->data->mNumberBuffers; ++i) {
    ioData->mBuffers[i].mData = static_cast<uint8_t*>(in->data->mBuffers[i].mData) + size_t(in->offset) * in->bytesPerFrame;
    ioData->mBuffers[i].mDataByteSize = n * in->bytesPerFrame;
  }
  in->offset += n;
  *ioPackets = n;
  return noErr;
}
}  // namespace

OSStatus AudioConverter::convertComplexBuffer(uint32_t inFrames, const AudioBufferList* inData, uint32_t* ioOutFrames,
                                              AudioBufferList* outData) {
  uint32_t offset = 0;
  return convertComplexBuffer(inFrames, inData, &offset, ioOutFrames, outData);
}

OSStatus AudioConverter::convertComplexBuffer(uint32_t inFrames, const AudioBufferList* inData, uint32_t* ioInOffset,
                                              uint32_t* ioOutFrames, AudioBufferList* outData) {
  if (!inData || !ioInOffset || !ioOutFrames || !outData) return kAudio_ParamError;
  if (inData->mNumberBuffers < m_impl->srcBuffers) return kAudioConverterErr_InvalidInputSize;
  PushInput input{inData, inFrames, std::min(*ioInOffset, inFrames), m_impl->srcBytesPerFrame};
  OSStatus rc = m_impl->fill(this, pushInputProc, &input, ioOutFrames, outData);
  *ioInOffset = input.offset;
  return rc == kPushInputUsedUp ? noErr : rc;
}

OSStatus AudioConverter::reset() { return m_impl->open(); }

const AudioStreamBasicDescription& AudioConverter::sourceFormat() const { return m_impl->src; }
const AudioStreamBasicDescription& AudioConverter::destinationFormat() const { return m_impl->dst; }

}  // namespace coreaudio
