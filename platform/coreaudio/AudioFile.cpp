// File reading. The media library identifies the file and finds its audio stream; uncompressed
// PCM (what WAV holds) is then read straight from the file by position, which needs no
// allocation per read and makes every packet addressable.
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

struct AudioFile::Impl {
  std::string path;
  int fd = -1;
  AudioStreamBasicDescription format;
  uint64_t packets = 0;
  int64_t dataOffset = 0;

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
  if (channels <= 0 || channels > int(AudioBufferList::kMaxBuffers) || rate <= 0) return false;
  out = makeLinearPCM(rate, uint32_t(channels), bits, isFloat, true, isSigned);
  return true;
}

}  // namespace

OSStatus AudioFile::open(const std::string& path, std::unique_ptr<AudioFile>& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return kAudioFileFileNotFoundError;
  if (::access(path.c_str(), R_OK) != 0) return kAudioFilePermissionsError;

  // What the media library finds wrong in a file comes back as a status; it prints nothing.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return kAudioFileUnsupportedFileTypeError;
  struct CloseInput {
    AVFormatContext*& c;
    ~CloseInput() { avformat_close_input(&c); }
  } closer{ctx};
  if (avformat_find_stream_info(ctx, nullptr) < 0) return kAudioFileUnsupportedFileTypeError;
  const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return kAudioFileUnsupportedFileTypeError;
  const AVStream* stream = ctx->streams[index];
  const AVCodecParameters* par = stream->codecpar;

  auto impl = std::make_unique<Impl>();
  impl->path = path;
  if (!pcmFormat(par->codec_id, par->sample_rate, par->ch_layout.nb_channels, impl->format))
    return kAudioFileUnsupportedDataFormatError;
  const uint32_t blockAlign = impl->format.mBytesPerPacket;

  // Where the samples start: the position of the stream's first packet.
  AVPacket* packet = av_packet_alloc();
  int64_t start = -1;
  while (av_read_frame(ctx, packet) >= 0) {
    const bool ours = packet->stream_index == index;
    if (ours) start = packet->pos;
    av_packet_unref(packet);
    if (ours) break;
  }
  av_packet_free(&packet);
  const auto fileSize = std::filesystem::file_size(path, ec);
  if (ec) return kAudioFilePermissionsError;
  if (start < 0) {
    // No packet at all: an empty stream. Its samples would start at the end of the file.
    start = int64_t(fileSize);
  }
  impl->dataOffset = start;
  uint64_t frames = fileSize > uint64_t(start) ? (fileSize - uint64_t(start)) / blockAlign : 0;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0) {
    // The container's own length (a WAV data chunk followed by other chunks) bounds it.
    const auto declared =
        uint64_t(av_rescale_q(stream->duration, stream->time_base, AVRational{1, par->sample_rate}));
    frames = std::min(frames, declared);
  }
  impl->packets = frames;
  impl->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (impl->fd < 0) return kAudioFilePermissionsError;
  out.reset(new AudioFile(std::move(impl)));
  return noErr;
}

AudioFile::AudioFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
AudioFile::~AudioFile() = default;

const AudioStreamBasicDescription& AudioFile::dataFormat() const { return m_impl->format; }
uint32_t AudioFile::maximumPacketSize() const { return m_impl->format.mBytesPerPacket; }
uint64_t AudioFile::packetCount() const { return m_impl->packets; }
const std::string& AudioFile::path() const { return m_impl->path; }

OSStatus AudioFile::getPropertyInfo(AudioFilePropertyID id, uint32_t& outSize) const {
  switch (id) {
    case kAudioFilePropertyDataFormat: outSize = sizeof(AudioStreamBasicDescription); return noErr;
    case kAudioFilePropertyMaximumPacketSize: outSize = sizeof(uint32_t); return noErr;
    case kAudioFilePropertyAudioDataPacketCount: outSize = sizeof(uint64_t); return noErr;
    default: return kAudioFileUnsupportedPropertyError;
  }
}

OSStatus AudioFile::getProperty(AudioFilePropertyID id, uint32_t& ioSize, void* outData) const {
  uint32_t size = 0;
  if (OSStatus rc = getPropertyInfo(id, size); rc != noErr) return rc;
  if (ioSize < size || !outData) return kAudio_ParamError;
  const uint32_t maxPacket = maximumPacketSize();
  const uint64_t count = packetCount();
  const void* src = id == kAudioFilePropertyDataFormat ? static_cast<const void*>(&m_impl->format)
                    : id == kAudioFilePropertyMaximumPacketSize ? static_cast<const void*>(&maxPacket)
                                                                : static_cast<const void*>(&count);
  std::memcpy(outData, src, size);
  ioSize = size;
  return noErr;
}

OSStatus AudioFile::readPackets(bool, uint32_t& outNumBytes, AudioStreamPacketDescription* outPacketDescriptions,
                                int64_t inStartingPacket, uint32_t& ioNumPackets, void* outBuffer) {
  const uint32_t blockAlign = m_impl->format.mBytesPerPacket;
  outNumBytes = 0;
  if (inStartingPacket < 0 || uint64_t(inStartingPacket) > m_impl->packets) {
    ioNumPackets = 0;
    return kAudioFileInvalidPacketOffsetError;
  }
  const uint64_t left = m_impl->packets - uint64_t(inStartingPacket);
  const uint32_t wanted = ioNumPackets;
  const uint32_t n = uint32_t(std::min<uint64_t>(wanted, left));
  size_t want = size_t(n) * blockAlign;
  size_t got = 0;
  auto* dst = static_cast<uint8_t*>(outBuffer);
  const off_t at = off_t(m_impl->dataOffset + inStartingPacket * int64_t(blockAlign));
  while (got < want) {
    const ssize_t r = ::pread(m_impl->fd, dst + got, want - got, at + off_t(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      ioNumPackets = uint32_t(got / blockAlign);
      outNumBytes = ioNumPackets * blockAlign;
      return kAudioFileIOError;
    }
    if (r == 0) break;  // the file shrank under us
    got += size_t(r);
  }
  ioNumPackets = uint32_t(got / blockAlign);
  outNumBytes = ioNumPackets * blockAlign;
  if (outPacketDescriptions) {
    for (uint32_t i = 0; i < ioNumPackets; ++i)
      outPacketDescriptions[i] = AudioStreamPacketDescription{int64_t(i) * blockAlign, 0, blockAlign};
  }
  return ioNumPackets < wanted ? kAudioFileEndOfFileError : noErr;
}

}  // namespace coreaudio
