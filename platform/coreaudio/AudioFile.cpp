// File reading. The media library identifies the file and finds its audio stream. Uncompressed
// PCM (what WAV holds) is then read straight from the file by position. Compressed streams get a
// packet table when the file is opened: MPEG-4 files from the container's own sample table, MP3
// by walking its frame headers (an MP3 file has no table of its own). Reading a packet is then a
// read at its place in the file, for every kind of file alike.
#include "platform/coreaudio/AudioFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace coreaudio {

namespace {

struct PacketPlace {
  int64_t offset;
  uint32_t size;
};

}  // namespace

struct AudioFile::Impl {
  std::string path;
  int fd = -1;
  AudioStreamBasicDescription format;
  uint64_t packets = 0;
  uint32_t maxPacketSize = 0;
  int64_t dataOffset = 0;            // PCM: where the samples start
  std::vector<PacketPlace> table;    // compressed: every packet's place
  std::vector<uint8_t> cookie;

  bool compressed() const { return format.mBytesPerPacket == 0; }

  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// The description of a PCM codec's samples, or false when the codec is not plain PCM we read.
bool pcmFormat(AVCodecID codec, int rate, int channels, AudioStreamBasicDescription& out) {
  uint32_t bits = 0;
  bool isFloat = false, isSigned = true;
  switch (codec) {
    case AV_CODEC_ID_PCM_U8: bits = 8; isSigned = false; break;
    case AV_CODEC_ID_PCM_S8: bits = 8; break;
    case AV_CODEC_ID_PCM_S16LE: bits = 16; break;
    case AV_CODEC_ID_PCM_S32LE: bits = 32; break;
    case AV_CODEC_ID_PCM_F32LE: bits = 32; isFloat = true; break;
    case AV_CODEC_ID_PCM_F64LE: bits = 64; isFloat = true; break;
    default: return false;
  }
  // A rate far beyond any recording is damage; converted to a device's rate it would make the
  // resampler ask for gigabytes per cycle.
  constexpr int kMaxSampleRate = 768000;
  if (channels <= 0 || channels > int(AudioBufferList::kMaxBuffers) || rate <= 0 || rate > kMaxSampleRate) return false;
  out = makeLinearPCM(rate, uint32_t(channels), bits, isFloat, true, isSigned);
  return true;
}

AudioStreamBasicDescription compressedFormat(uint32_t formatID, double rate, uint32_t channels,
                                             uint32_t framesPerPacket) {
  AudioStreamBasicDescription f;
  f.mSampleRate = rate;
  f.mFormatID = formatID;
  f.mFramesPerPacket = framesPerPacket;
  f.mChannelsPerFrame = channels;
  return f;  // bytes per packet 0: packets vary in size
}

// Reads a file through a window of its bytes, for walking it from start to end.
class byteWindow {
 public:
  byteWindow(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
  uint64_t size() const { return m_size; }
  // `count` bytes at `offset`, or null when the file has fewer (or cannot be read).
  const uint8_t* at(uint64_t offset, size_t count) {
    if (offset + count > m_size) return nullptr;
    if (offset < m_start || offset + count > m_start + m_bytes.size()) {
      m_start = offset;
      m_bytes.resize(std::min<uint64_t>(kWindow, m_size - offset));
      size_t got = 0;
      while (got < m_bytes.size()) {
        const ssize_t n = ::pread(m_fd, m_bytes.data() + got, m_bytes.size() - got, off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
      }
      m_bytes.resize(got);
      if (got < count) return nullptr;
    }
    return m_bytes.data() + (offset - m_start);
  }

 private:
  static constexpr uint64_t kWindow = 1 << 20;
  int m_fd;
  uint64_t m_size;
  uint64_t m_start = 0;
  std::vector<uint8_t> m_bytes;
};

// One MPEG audio layer III frame header.
struct mp3Frame {
  bool mpeg1 = false;
  uint32_t version = 0;  // the header's two version bits
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint32_t bytes = 0;    // the whole frame
  uint32_t samples = 0;  // per channel
  uint32_t tagOffset = 0;  // where an encoder's information tag would start in the first frame

  static bool parse(const uint8_t* p, mp3Frame& f) {
    const uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    if ((v & 0xFFE00000u) != 0xFFE00000u) return false;
    const uint32_t version = (v >> 19) & 3, layer = (v >> 17) & 3, bitrate = (v >> 12) & 15, rate = (v >> 10) & 3;
    if (version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 || rate == 3) return false;
    static constexpr uint16_t kbps1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr uint16_t kbps2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr uint32_t rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    f.version = version;
    f.mpeg1 = version == 3;
    f.rate = rates[f.mpeg1 ? 0 : version == 2 ? 1 : 2][rate];
    const bool mono = ((v >> 6) & 3) == 3;
    f.channels = mono ? 1 : 2;
    f.samples = f.mpeg1 ? 1152 : 576;
    f.bytes = (f.mpeg1 ? 144000u : 72000u) * (f.mpeg1 ? kbps1[bitrate] : kbps2[bitrate]) / f.rate + ((v >> 9) & 1);
    const uint32_t crc = (v >> 16) & 1 ? 0 : 2;
    f.tagOffset = 4 + crc + (f.mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    return f.bytes > 4;
  }
  bool sameStream(const mp3Frame& o) const { return version == o.version && rate == o.rate && channels == o.channels; }
};

// The frames of an MP3 file. A byte run that is no frame (damage, or a tag in between) is
// skipped up to the next place where two frames of the stream follow each other; the encoder's
// information frame at the start (it carries no sound) is no packet.
OSStatus scanMp3(AudioFile::Impl& impl, uint64_t fileSize) {
  byteWindow file(impl.fd, fileSize);
  uint64_t pos = 0;
  if (const uint8_t* id3 = file.at(0, 10); id3 && std::memcmp(id3, "ID3", 3) == 0) {
    const uint64_t size = uint64_t(id3[6] & 0x7F) << 21 | uint64_t(id3[7] & 0x7F) << 14 | uint64_t(id3[8] & 0x7F) << 7 |
                          uint64_t(id3[9] & 0x7F);
    pos = 10 + size + ((id3[5] & 0x10) ? 10 : 0);
  }
  mp3Frame stream;
  bool locked = false, first = true;
  while (const uint8_t* p = file.at(pos, 4)) {
    mp3Frame f;
    bool ok = mp3Frame::parse(p, f) && pos + f.bytes <= fileSize && (!locked || f.sameStream(stream));
    if (ok && !locked) {
      // The first frame of the stream (or the first after damage): the next one must agree.
      mp3Frame next;
      const uint8_t* q = file.at(pos + f.bytes, 4);
      ok = pos + f.bytes == fileSize || (q && mp3Frame::parse(q, next) && next.sameStream(f));
      if (ok) stream = f, locked = true;
    }
    if (!ok) {
      if (std::memcmp(p, "TAG", 3) == 0 || std::memcmp(p, "APET", 4) == 0 || std::memcmp(p, "LYRI", 4) == 0) break;
      ++pos;
      continue;
    }
    bool information = false;
    if (first) {
      const uint8_t* tag = file.at(pos + f.tagOffset, 4);
      const uint8_t* vbri = file.at(pos + 36, 4);
      information = (tag && (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0)) ||
                    (vbri && std::memcmp(vbri, "VBRI", 4) == 0);
      first = false;
    }
    if (!information) {
      impl.table.push_back({int64_t(pos), f.bytes});
      impl.maxPacketSize = std::max(impl.maxPacketSize, f.bytes);
    }
    pos += f.bytes;
  }
  if (!locked) return kAudioFileInvalidFileError;  // not a single frame
  impl.format = compressedFormat(kAudioFormatMPEGLayer3, stream.rate, stream.channels, stream.samples);
  return noErr;
}

// The packets of an AAC stream in an MPEG-4 file, from the container's sample table.
OSStatus tableFromContainer(AudioFile::Impl& impl, AVStream* stream, uint64_t fileSize) {
  const AVCodecParameters* par = stream->codecpar;
  const int count = avformat_index_get_entries_count(stream);
  impl.table.reserve(size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(stream, i);
    if (!e || e->pos < 0 || e->size <= 0 || uint64_t(e->pos) + uint64_t(e->size) > fileSize)
      return kAudioFileInvalidFileError;  // the table points outside the file
    impl.table.push_back({e->pos, uint32_t(e->size)});
    impl.maxPacketSize = std::max(impl.maxPacketSize, uint32_t(e->size));
  }
  if (par->extradata && par->extradata_size > 0) impl.cookie.assign(par->extradata, par->extradata + par->extradata_size);
  const int channels = par->ch_layout.nb_channels;
  if (channels <= 0 || channels > int(AudioBufferList::kMaxBuffers) || par->sample_rate <= 0)
    return kAudioFileUnsupportedDataFormatError;
  impl.format = compressedFormat(kAudioFormatMPEG4AAC, par->sample_rate, uint32_t(channels),
                                 par->frame_size > 0 ? uint32_t(par->frame_size) : 1024);
  return noErr;
}

// Where the samples of a PCM stream start and how many frames it has.
OSStatus pcmLayout(AudioFile::Impl& impl, AVFormatContext* ctx, int index, uint64_t fileSize) {
  const AVStream* stream = ctx->streams[index];
  const uint32_t blockAlign = impl.format.mBytesPerPacket;
  AVPacket* packet = av_packet_alloc();
  int64_t start = -1;
  while (av_read_frame(ctx, packet) >= 0) {
    const bool ours = packet->stream_index == index;
    if (ours) start = packet->pos;
    av_packet_unref(packet);
    if (ours) break;
  }
  av_packet_free(&packet);
  // No packet at all: an empty stream. Its samples would start at the end of the file.
  if (start < 0) start = int64_t(fileSize);
  impl.dataOffset = start;
  uint64_t frames = fileSize > uint64_t(start) ? (fileSize - uint64_t(start)) / blockAlign : 0;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0) {
    // The container's own length (a WAV data chunk followed by other chunks) bounds it.
    const auto declared = uint64_t(
        av_rescale_q(stream->duration, stream->time_base, AVRational{1, stream->codecpar->sample_rate}));
    frames = std::min(frames, declared);
  }
  impl.packets = frames;
  impl.maxPacketSize = blockAlign;
  return noErr;
}

}  // namespace

OSStatus AudioFile::open(const std::string& path, std::unique_ptr<AudioFile>& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return kAudioFileFileNotFoundError;
  if (::access(path.c_str(), R_OK) != 0) return kAudioFilePermissionsError;
  const auto fileSize = std::filesystem::file_size(path, ec);
  if (ec) return kAudioFilePermissionsError;

  // What the media library finds wrong in a file comes back as a status; it prints nothing.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* ctx = nullptr;
  // The sample table as it is stored: every packet the encoder made, none cut by an edit list.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "ignore_editlist", "1", 0);
  const int opened = avformat_open_input(&ctx, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return kAudioFileUnsupportedFileTypeError;
  struct CloseInput {
    AVFormatContext*& c;
    ~CloseInput() { avformat_close_input(&c); }
  } closer{ctx};
  if (avformat_find_stream_info(ctx, nullptr) < 0) return kAudioFileUnsupportedFileTypeError;
  const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return kAudioFileUnsupportedFileTypeError;
  AVStream* stream = ctx->streams[index];
  const AVCodecParameters* par = stream->codecpar;
  const std::string container = ctx->iformat->name;

  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (impl->fd < 0) return kAudioFilePermissionsError;
  OSStatus status;
  if (pcmFormat(par->codec_id, par->sample_rate, par->ch_layout.nb_channels, impl->format)) {
    status = pcmLayout(*impl, ctx, index, fileSize);
  } else if (par->codec_id == AV_CODEC_ID_MP3 && container == "mp3") {
    status = scanMp3(*impl, fileSize);
    impl->packets = impl->table.size();
  } else if (par->codec_id == AV_CODEC_ID_AAC && container.find("mp4") != std::string::npos) {
    status = tableFromContainer(*impl, stream, fileSize);
    impl->packets = impl->table.size();
  } else {
    status = kAudioFileUnsupportedDataFormatError;
  }
  if (status != noErr) return status;
  out.reset(new AudioFile(std::move(impl)));
  return noErr;
}

AudioFile::AudioFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
AudioFile::~AudioFile() = default;

const AudioStreamBasicDescription& AudioFile::dataFormat() const { return m_impl->format; }
uint32_t AudioFile::maximumPacketSize() const { return m_impl->maxPacketSize; }
uint64_t AudioFile::packetCount() const { return m_impl->packets; }
const std::string& AudioFile::path() const { return m_impl->path; }
const std::vector<uint8_t>& AudioFile::magicCookie() const { return m_impl->cookie; }

OSStatus AudioFile::getPropertyInfo(AudioFilePropertyID id, uint32_t& outSize) const {
  switch (id) {
    case kAudioFilePropertyDataFormat: outSize = sizeof(AudioStreamBasicDescription); return noErr;
    case kAudioFilePropertyMaximumPacketSize: outSize = sizeof(uint32_t); return noErr;
    case kAudioFilePropertyAudioDataPacketCount: outSize = sizeof(uint64_t); return noErr;
    case kAudioFilePropertyMagicCookieData:
      if (m_impl->cookie.empty()) return kAudioFileUnsupportedPropertyError;
      outSize = uint32_t(m_impl->cookie.size());
      return noErr;
    default: return kAudioFileUnsupportedPropertyError;
  }
}

OSStatus AudioFile::getProperty(AudioFilePropertyID id, uint32_t& ioSize, void* outData) const {
  uint32_t size = 0;
  if (OSStatus rc = getPropertyInfo(id, size); rc != noErr) return rc;
  if (ioSize < size || !outData) return kAudio_ParamError;
  const uint32_t maxPacket = maximumPacketSize();
  const uint64_t count = packetCount();
  const void* src = id == kAudioFilePropertyDataFormat          ? static_cast<const void*>(&m_impl->format)
                    : id == kAudioFilePropertyMaximumPacketSize ? static_cast<const void*>(&maxPacket)
                    : id == kAudioFilePropertyMagicCookieData   ? static_cast<const void*>(m_impl->cookie.data())
                                                                : static_cast<const void*>(&count);
  std::memcpy(outData, src, size);
  ioSize = size;
  return noErr;
}

namespace {

// Reads `bytes` at `at` into dst; how many arrived (fewer when the file shrank), or -1 on error.
ssize_t readFully(int fd, uint8_t* dst, size_t bytes, off_t at) {
  size_t got = 0;
  while (got < bytes) {
    const ssize_t r = ::pread(fd, dst + got, bytes - got, at + off_t(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  return ssize_t(got);
}

}  // namespace

OSStatus AudioFile::readPackets(bool, uint32_t& outNumBytes, AudioStreamPacketDescription* outPacketDescriptions,
                                int64_t inStartingPacket, uint32_t& ioNumPackets, void* outBuffer) {
  Impl& f = *m_impl;
  outNumBytes = 0;
  if (inStartingPacket < 0 || uint64_t(inStartingPacket) > f.packets) {
    ioNumPackets = 0;
    return kAudioFileInvalidPacketOffsetError;
  }
  const uint32_t wanted = ioNumPackets;
  const uint32_t n = uint32_t(std::min<uint64_t>(wanted, f.packets - uint64_t(inStartingPacket)));
  auto* dst = static_cast<uint8_t*>(outBuffer);

  if (f.compressed()) {
    // Packets that lie one after the other in the file are read together.
    uint32_t done = 0;
    while (done < n) {
      const size_t first = size_t(inStartingPacket) + done;
      uint32_t run = 1;
      uint64_t bytes = f.table[first].size;
      while (done + run < n && f.table[first + run].offset == f.table[first + run - 1].offset + f.table[first + run - 1].size) {
        bytes += f.table[first + run].size;
        ++run;
      }
      const ssize_t got = readFully(f.fd, dst + outNumBytes, size_t(bytes), off_t(f.table[first].offset));
      if (got < 0) {
        ioNumPackets = done;
        return kAudioFileIOError;
      }
      // Whole packets only; a file that shrank under us ends here.
      uint32_t whole = 0;
      for (uint64_t used = 0; whole < run && used + f.table[first + whole].size <= uint64_t(got); ++whole) {
        if (outPacketDescriptions)
          outPacketDescriptions[done + whole] = AudioStreamPacketDescription{int64_t(outNumBytes), 0, f.table[first + whole].size};
        used += f.table[first + whole].size;
        outNumBytes += f.table[first + whole].size;
      }
      done += whole;
      if (whole < run) break;
    }
    ioNumPackets = done;
    return done < wanted ? kAudioFileEndOfFileError : noErr;
  }

  const uint32_t blockAlign = f.format.mBytesPerPacket;
  const ssize_t got = readFully(f.fd, dst, size_t(n) * blockAlign, off_t(f.dataOffset + inStartingPacket * int64_t(blockAlign)));
  if (got < 0) {
    ioNumPackets = 0;
    return kAudioFileIOError;
  }
  ioNumPackets = uint32_t(size_t(got) / blockAlign);
  outNumBytes = ioNumPackets * blockAlign;
  if (outPacketDescriptions) {
    for (uint32_t i = 0; i < ioNumPackets; ++i)
      outPacketDescriptions[i] = AudioStreamPacketDescription{int64_t(i) * blockAlign, 0, blockAlign};
  }
  return ioNumPackets < wanted ? kAudioFileEndOfFileError : noErr;
}

}  // namespace coreaudio
