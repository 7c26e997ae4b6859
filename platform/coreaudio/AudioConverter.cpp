// Format conversion on top of libswresample. The resampler buffers what it cannot deliver yet,
// so the converter keeps a stream's state across calls; the pointer tables and the staging area
// for signed 8-bit input are members, so a call of a size seen before allocates nothing.
// A compressed source goes through a decoder first, whose frames are the resampler's input.
#include "platform/coreaudio/AudioConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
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

bool isSupportedCompressed(const AudioStreamBasicDescription& format) {
  // Packets of varying size, each holding several frames.
  return (format.mFormatID == kAudioFormatMPEGLayer3 || format.mFormatID == kAudioFormatMPEG4AAC) &&
         format.mBytesPerPacket == 0 && format.mFramesPerPacket > 1 && format.mSampleRate > 0 && format.mChannelsPerFrame > 0 && format.mChannelsPerFrame <= kMaxChannels;
}

namespace {

// The decoding stage of a compressed source: packets pulled one at a time through the caller's
// input procedure, decoded frames handed on as planar float.
struct Decoder {
  AVCodecID codec = AV_CODEC_ID_NONE;
  AudioStreamBasicDescription decoded;  // what the frames hold: the source's rate and channels, float
  std::vector<uint8_t> cookie;
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  bool frameValid = false;
  int consumed = 0;     // samples of `frame` handed on
  bool flushing = false, ended = false;
  // The caller's input of the fill at work.
  AudioConverterComplexInputDataProc proc = nullptr;
  void* procData = nullptr;
  // Packets the caller gave beyond the one asked for, kept until they are decoded.
  std::vector<uint8_t> spare;
  std::vector<AudioStreamPacketDescription> spareDescriptions;
  size_t spareNext = 0;

  ~Decoder() { close(); }

  void close() {
    avcodec_free_context(&ctx);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }

  OSStatus open() {
    close();
    const AVCodec* decoder = avcodec_find_decoder(codec);
    if (!decoder) return kAudioConverterErr_FormatNotSupported;
    ctx = avcodec_alloc_context3(decoder);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!ctx || !packet || !frame) return kAudioConverterErr_FormatNotSupported;
    ctx->sample_rate = int(std::lround(decoded.mSampleRate));
    av_channel_layout_default(&ctx->ch_layout, int(decoded.mChannelsPerFrame));
    if (!cookie.empty()) {
      ctx->extradata = static_cast<uint8_t*>(av_mallocz(cookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!ctx->extradata) return kAudioConverterErr_FormatNotSupported;
      std::memcpy(ctx->extradata, cookie.data(), cookie.size());
      ctx->extradata_size = int(cookie.size());
    }
    if (avcodec_open2(ctx, decoder, nullptr) < 0) return kAudioConverterErr_FormatNotSupported;
    restart();
    return noErr;
  }

  void restart() {
    if (ctx) avcodec_flush_buffers(ctx);
    frameValid = flushing = ended = false;
    consumed = 0;
    spare.clear();
    spareDescriptions.clear();
    spareNext = 0;
  }

  bool frameFits() const {
    return frame->format == AV_SAMPLE_FMT_FLTP && frame->sample_rate == int(std::lround(decoded.mSampleRate)) &&
           uint32_t(frame->ch_layout.nb_channels) == decoded.mChannelsPerFrame;
  }

  // Sends the next packet to the decoder: a spare one, or one from the caller. noErr when one was
  // sent or the stream ended (flushing set); the caller's status when it has nothing for now.
  OSStatus sendNext(void* converterRef) {
    if (spareNext < spareDescriptions.size()) {
      const AudioStreamPacketDescription& d = spareDescriptions[spareNext++];
      send(spare.data() + d.mStartOffset, d.mDataByteSize);
      return noErr;
    }
    AudioBufferList in;
    in.mNumberBuffers = 1;
    in.mBuffers[0].mNumberChannels = decoded.mChannelsPerFrame;
    uint32_t packets = 1;
    AudioStreamPacketDescription* descriptions = nullptr;
    const OSStatus st = proc(converterRef, &packets, &in, &descriptions, procData);
    if (packets == 0 || !in.mBuffers[0].mData) {
      if (st != noErr) return st;
      avcodec_send_packet(ctx, nullptr);  // the end: what the decoder holds comes out
      flushing = true;
      return noErr;
    }
    const auto* data = static_cast<const uint8_t*>(in.mBuffers[0].mData);
    if (packets == 1 || !descriptions) {
      send(data + (descriptions ? descriptions[0].mStartOffset : 0),
           descriptions ? descriptions[0].mDataByteSize : in.mBuffers[0].mDataByteSize);
      return noErr;
    }
    // More than asked for: the rest is kept (the caller's memory is only lent until its next call).
    spare.assign(data, data + in.mBuffers[0].mDataByteSize);
    spareDescriptions.assign(descriptions + 1, descriptions + packets);
    spareNext = 0;
    send(data + descriptions[0].mStartOffset, descriptions[0].mDataByteSize);
    return noErr;
  }

  void send(const uint8_t* data, uint32_t size) {
    packet->data = const_cast<uint8_t*>(data);
    packet->size = int(size);
    avcodec_send_packet(ctx, packet);  // a damaged packet is refused and skipped
    packet->data = nullptr;
    packet->size = 0;
  }

  // The PCM stage's input: the decoded samples, as many as asked for and the frame holds.
  static OSStatus supply(void* converterRef, uint32_t* ioPackets, AudioBufferList* ioData,
                         AudioStreamPacketDescription** descriptions, void* userData) {
    auto* d = static_cast<Decoder*>(userData);
    if (descriptions) *descriptions = nullptr;
    for (;;) {
      if (d->frameValid && d->consumed < d->frame->nb_samples) {
        const uint32_t n = std::min<uint32_t>(*ioPackets, uint32_t(d->frame->nb_samples - d->consumed));
        const uint32_t buffers = d->decoded.mChannelsPerFrame;
        for (uint32_t c = 0; c < buffers; ++c) {
          ioData->mBuffers[c].mData = d->frame->data[c] + size_t(d->consumed) * sizeof(float);
          ioData->mBuffers[c].mDataByteSize = n * uint32_t(sizeof(float));
        }
        d->consumed += int(n);
        *ioPackets = n;
        return noErr;
      }
      if (d->ended) {
        *ioPackets = 0;
        return noErr;
      }
      const int rc = avcodec_receive_frame(d->ctx, d->frame);
      if (rc == 0) {
        d->frameValid = d->frameFits();  // a frame of another layout is not part of this stream
        d->consumed = 0;
        continue;
      }
      d->frameValid = false;
      if (rc != AVERROR(EAGAIN) || d->flushing) {
        d->ended = true;  // drained, or a decoder that cannot go on
        continue;
      }
      if (const OSStatus st = d->sendNext(converterRef); st != noErr) {
        *ioPackets = 0;
        return st;
      }
    }
  }
};

}  // namespace

namespace {

// What a resampling context was made for.
struct SwrSetup {
  AVSampleFormat in = AV_SAMPLE_FMT_NONE, out = AV_SAMPLE_FMT_NONE;
  int inRate = 0, outRate = 0;
  uint32_t inChannels = 0, outChannels = 0;
  bool operator==(const SwrSetup&) const = default;
};

// The resampling contexts of converters that went, for the next converter between the same
// formats: a context set up again with the same options keeps the filter tables a rate change
// needs (building them took most of a converter's making), and starts from the same state as
// a new one.
class SwrShelf {
 public:
  static SwrShelf& shared() {
    static SwrShelf* shelf = new SwrShelf();  // never destroyed: converters may outlive statics
    return *shelf;
  }
  SwrContext* take(const SwrSetup& setup) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = 0; i < m_kept.size(); ++i)
      if (m_kept[i].first == setup) {
        SwrContext* context = m_kept[i].second;
        m_kept.erase(m_kept.begin() + long(i));
        return context;
      }
    return nullptr;
  }
  // Takes the context over (and frees the oldest kept one when the shelf is full).
  void put(const SwrSetup& setup, SwrContext*& context) {
    if (!context) return;
    SwrContext* oldest = nullptr;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_kept.size() == kKept) {
        oldest = m_kept.front().second;
        m_kept.erase(m_kept.begin());
      }
      m_kept.emplace_back(setup, context);
    }
    context = nullptr;
    swr_free(&oldest);
  }

 private:
  static constexpr size_t kKept = 8;
  std::mutex m_lock;
  std::vector<std::pair<SwrSetup, SwrContext*>> m_kept;
};

}  // namespace

struct AudioConverter::Impl {
  AudioStreamBasicDescription src, dst;
  AVSampleFormat srcFormat = AV_SAMPLE_FMT_NONE, dstFormat = AV_SAMPLE_FMT_NONE;
  SwrContext* swr = nullptr;
  SwrSetup swrSetup;      // what swr was made for
  bool swrReady = false;  // swr was set up for it (a context whose set-up failed is not kept)
  bool resampling = false;
  bool srcSigned8 = false, dstSigned8 = false;
  bool srcFloat = false;  // float input: a sample that is not a number is converted as silence
  uint32_t srcBuffers = 1, dstBuffers = 1;
  uint32_t srcBytesPerFrame = 0, dstBytesPerFrame = 0;  // per buffer
  bool draining = false;  // the input ended; what the resampler holds is still being delivered
  AudioBufferList inList;
  std::vector<uint8_t> staging;  // signed 8-bit input flipped to unsigned, or float input made finite
  std::unique_ptr<Decoder> decoder;  // a compressed source: src describes the decoded samples

  ~Impl() { release(); }

  void release() {
    if (swrReady) SwrShelf::shared().put(swrSetup, swr);
    swr_free(&swr);
    swrReady = false;
  }

  // A float sample that is not a number has no integer value (nor a place in a float file): the
  // input holding one is converted from a copy in which it is silence. The copy's room is made
  // at creation for the usual cycle sizes, so that a real-time caller allocates nothing.
  template <class T>
  static bool allFinite(const uint8_t* p, size_t bytes) {
    const T* v = reinterpret_cast<const T*>(p);
    for (size_t i = 0; i < bytes / sizeof(T); ++i)
      if (!std::isfinite(v[i])) return false;
    return true;
  }
  template <class T>
  static void zeroNonFinite(uint8_t* p, size_t bytes) {
    T* v = reinterpret_cast<T*>(p);
    for (size_t i = 0; i < bytes / sizeof(T); ++i)
      if (!std::isfinite(v[i])) v[i] = 0;
  }
  void sanitizeFloats(const uint8_t** inPtrs, uint32_t packets) {
    const bool wide = src.mBitsPerChannel == 64;
    const size_t bytes = size_t(packets) * srcBytesPerFrame;
    bool finite = true;
    for (uint32_t i = 0; i < srcBuffers && finite; ++i)
      finite = wide ? allFinite<double>(inPtrs[i], bytes) : allFinite<float>(inPtrs[i], bytes);
    if (finite) return;
    if (staging.size() < bytes * srcBuffers) staging.resize(bytes * srcBuffers);
    for (uint32_t i = 0; i < srcBuffers; ++i) {
      uint8_t* copy = staging.data() + i * bytes;
      std::memcpy(copy, inPtrs[i], bytes);
      if (wide)
        zeroNonFinite<double>(copy, bytes);
      else
        zeroNonFinite<float>(copy, bytes);
      inPtrs[i] = copy;
    }
  }

  OSStatus open() {
    AVChannelLayout inLayout = layoutFor(src.mChannelsPerFrame);
    AVChannelLayout outLayout = layoutFor(dst.mChannelsPerFrame);
    int inRate = int(std::lround(src.mSampleRate > 0 ? src.mSampleRate : dst.mSampleRate));
    int outRate = int(std::lround(dst.mSampleRate > 0 ? dst.mSampleRate : src.mSampleRate));
    if (inRate <= 0) inRate = outRate = 44100;  // neither says: the rate does not matter
    resampling = inRate != outRate;
    // Set up afresh below: this converter's own context for the same formats, or one a gone
    // converter left for them.
    const SwrSetup setup{srcFormat, dstFormat, inRate, outRate, src.mChannelsPerFrame, dst.mChannelsPerFrame};
    if (!swr || !swrReady || !(swrSetup == setup)) {
      release();
      swr = SwrShelf::shared().take(setup);
    }
    swrSetup = setup;
    swrReady = false;
    if (swr) swr_close(swr);  // back to set-up: its options (and matrix) are set anew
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
    swrReady = true;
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
      if (decoder) decoder->restart();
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
      if (srcFloat) sanitizeFloats(inPtrs, packets);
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
  if (isSupportedCompressed(source)) {
    auto decoder = std::make_unique<Decoder>();
    decoder->codec = source.mFormatID == kAudioFormatMPEGLayer3 ? AV_CODEC_ID_MP3 : AV_CODEC_ID_AAC;
    decoder->decoded = makeLinearPCM(source.mSampleRate, source.mChannelsPerFrame, 32, true, false);
    if (OSStatus rc = decoder->open(); rc != noErr) return rc;
    impl->decoder = std::move(decoder);
    impl->src = impl->decoder->decoded;
    impl->srcFormat = sampleFormatOf(impl->src);
  } else {
    impl->src = source;
    impl->srcFormat = sampleFormatOf(source);
  }
  const AudioStreamBasicDescription& pcmSource = impl->src;
  impl->dst = destination;
  impl->dstFormat = sampleFormatOf(destination);
  if (impl->srcFormat == AV_SAMPLE_FMT_NONE || impl->dstFormat == AV_SAMPLE_FMT_NONE)
    return kAudioConverterErr_FormatNotSupported;
  impl->srcSigned8 = isSigned8(pcmSource);
  impl->srcFloat = (pcmSource.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
  impl->dstSigned8 = isSigned8(destination);
  impl->srcBuffers = interleaved(pcmSource) ? 1 : pcmSource.mChannelsPerFrame;
  impl->dstBuffers = interleaved(destination) ? 1 : destination.mChannelsPerFrame;
  impl->srcBytesPerFrame =
      (pcmSource.mBitsPerChannel / 8) * (interleaved(pcmSource) ? pcmSource.mChannelsPerFrame : 1);
  impl->dstBytesPerFrame =
      (destination.mBitsPerChannel / 8) * (interleaved(destination) ? destination.mChannelsPerFrame : 1);
  if (impl->srcFloat) impl->staging.reserve(size_t(8192) * impl->srcBytesPerFrame * impl->srcBuffers);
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
  if (Decoder* decoder = m_impl->decoder.get()) {
    decoder->proc = inputProc;
    decoder->procData = inputProcUserData;
    return m_impl->fill(this, &Decoder::supply, decoder, ioOutputDataPacketSize, outOutputData);
  }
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
  if (m_impl->decoder) return kAudioConverterErr_FormatNotSupported;  // packets need their descriptions
  if (inData->mNumberBuffers < m_impl->srcBuffers) return kAudioConverterErr_InvalidInputSize;
  PushInput input{inData, inFrames, std::min(*ioInOffset, inFrames), m_impl->srcBytesPerFrame};
  OSStatus rc = m_impl->fill(this, pushInputProc, &input, ioOutFrames, outData);
  *ioInOffset = input.offset;
  return rc == kPushInputUsedUp ? noErr : rc;
}

OSStatus AudioConverter::reset() {
  if (m_impl->decoder) m_impl->decoder->restart();
  return m_impl->open();
}

OSStatus AudioConverter::setProperty(uint32_t property, uint32_t size, const void* data) {
  Decoder* decoder = m_impl->decoder.get();
  if (property != kAudioConverterDecompressionMagicCookie || !decoder) return kAudioConverterErr_PropertyNotSupported;
  if (size > 0 && !data) return kAudio_ParamError;
  const auto* bytes = static_cast<const uint8_t*>(data);
  decoder->cookie.assign(bytes, bytes + size);
  if (OSStatus rc = decoder->open(); rc != noErr) return rc;
  return m_impl->open();
}

const AudioStreamBasicDescription& AudioConverter::sourceFormat() const { return m_impl->src; }
const AudioStreamBasicDescription& AudioConverter::destinationFormat() const { return m_impl->dst; }

}  // namespace coreaudio
