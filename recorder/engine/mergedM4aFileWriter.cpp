#include "recorder/engine/mergedM4aFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include "recorder/engine/outputAudioFileException.h"
#include "recorder/engine/recorderStatus.h"

namespace recorder {

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// The file is grown in steps of this much beyond what it needs.
constexpr int64_t kGrowStep = 1 << 20;
// An AAC packet holds at most 6144 bits a channel.
constexpr uint64_t kMaxPacketBytesPerChannel = 768;

// The container's sample tables and headers for `packets` packets, generously: a size, a chunk
// offset and a chunk entry each, and the fixed boxes.
int64_t tableBytes(uint64_t packets) { return 8192 + int64_t(packets) * 24; }

// The recording file read back through the descriptor the writer holds (whatever its name now).
struct fileSource {
  int fd;
  int64_t size;
  int64_t position = 0;
};

int readIn(void* opaque, uint8_t* data, int size) {
  auto* source = static_cast<fileSource*>(opaque);
  const int64_t left = source->size - source->position;
  if (left <= 0) return AVERROR_EOF;
  for (;;) {
    const ssize_t n = ::pread(source->fd, data, size_t(std::min<int64_t>(size, left)), off_t(source->position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(EIO);
    if (n == 0) return AVERROR_EOF;
    source->position += n;
    return int(n);
  }
}

// A seek of the media library's input or output over a file of `size` bytes.
int64_t seekWithin(int64_t& position, int64_t size, int64_t offset, int whence) {
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += position; break;
    case SEEK_END: offset += size; break;
    default: return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  position = offset;
  return offset;
}

int64_t seekIn(void* opaque, int64_t offset, int whence) {
  auto* source = static_cast<fileSource*>(opaque);
  return seekWithin(source->position, source->size, offset, whence);
}

}  // namespace

mergedM4aFileWriter::mergedM4aFileWriter(const std::string& folder, const std::string& name, uint32_t channels,
                                         uint32_t sampleRate)
    : mergedFileWriter(int32ClientFormat(channels, sampleRate)),
      m_path(folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name) {
  const std::string reported = folder + name;
  if (channels < 1 || channels > 2 || sampleRate == 0) throw outputAudioFileException(kWriterInitFailed, reported);
  try {
    m_fd = createOutputFile(m_path);
  } catch (const outputAudioFileException& e) {
    throw outputAudioFileException(e.getErrCode(), reported);
  }
  auto fail = [&](int32_t status) {
    release();
    ::close(m_fd);
    ::unlink(m_path.c_str());
    throw outputAudioFileException(status, reported);
  };

  av_log_set_level(AV_LOG_QUIET);
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec || !(m_encoder = avcodec_alloc_context3(codec))) fail(kWriterInitFailed);
  m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  m_encoder->sample_rate = int(sampleRate);
  av_channel_layout_default(&m_encoder->ch_layout, int(channels));
  m_encoder->time_base = AVRational{1, int(sampleRate)};
  m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // the set-up bytes go in the container
  if (avcodec_open2(m_encoder, codec, nullptr) < 0) fail(kWriterInitFailed);

  if (avformat_alloc_output_context2(&m_container, nullptr, "ipod", nullptr) < 0 || !m_container) fail(kWriterInitFailed);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (!buffer || !(m_io = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, writeOut, seekOut))) {
    av_free(buffer);
    fail(kWriterInitFailed);
  }
  m_container->pb = m_io;
  m_container->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVStream* stream = avformat_new_stream(m_container, nullptr);
  if (!stream || avcodec_parameters_from_context(stream->codecpar, m_encoder) < 0) fail(kWriterInitFailed);
  stream->time_base = m_encoder->time_base;

  m_frame = av_frame_alloc();
  m_packet = av_packet_alloc();
  if (!m_frame || !m_packet) fail(kWriterInitFailed);
  m_frame->format = m_encoder->sample_fmt;
  m_frame->sample_rate = m_encoder->sample_rate;
  m_frame->nb_samples = m_encoder->frame_size;
  if (av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout) < 0 || av_frame_get_buffer(m_frame, 0) < 0)
    fail(kWriterInitFailed);

  if (const int32_t status = keepRoom(0); status != 0) fail(status);
  // A header without samples; each fragment is written when the writer asks for it.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
  const int headed = avformat_write_header(m_container, &options);
  av_dict_free(&options);
  if (headed >= 0) avio_flush(m_io);
  if (headed < 0 || m_ioStatus != 0) fail(m_ioStatus ? m_ioStatus : kWriterInitFailed);
  m_headerWritten = true;
}

mergedM4aFileWriter::~mergedM4aFileWriter() {
  close();
  finish();
  release();
  ::close(m_fd);
}

void mergedM4aFileWriter::release() {
  if (m_container) {
    if (m_io) {
      av_freep(&m_io->buffer);
      avio_context_free(&m_io);
    }
    m_container->pb = nullptr;
    avformat_free_context(m_container);
    m_container = nullptr;
  }
  avcodec_free_context(&m_encoder);
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
}

int mergedM4aFileWriter::writeOut(void* opaque, uint8_t* data, int size) {
  auto* self = static_cast<mergedM4aFileWriter*>(opaque);
  size_t written = 0;
  const int32_t status = writeToFile(self->m_fd, data, size_t(size), &written, self->m_position);
  self->m_position += int64_t(written);
  self->m_end = std::max(self->m_end, self->m_position);
  if (status != 0) {
    if (self->m_ioStatus == 0) self->m_ioStatus = status;
    return AVERROR(EIO);
  }
  return size;
}

int64_t mergedM4aFileWriter::seekOut(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<mergedM4aFileWriter*>(opaque);
  return seekWithin(self->m_position, self->m_end, offset, whence);
}

int32_t mergedM4aFileWriter::keepRoom(uint64_t bytes) {
  const int64_t needed = (m_io ? avio_tell(m_io) : 0) + m_pendingBytes + int64_t(bytes) + tableBytes(m_packets + 4);
  if (needed <= m_reserved) return 0;
  // A step beyond what is needed, or at least what is needed.
  for (const int64_t target : {std::max(needed, m_reserved + kGrowStep), needed}) {
    const int error = posix_fallocate(m_fd, m_reserved, target - m_reserved);
    if (error == 0) {
      m_reserved = target;
      return 0;
    }
    if (writeFailure(error) != kOutputDiskFull) return kOutputFileWriteFailed;
  }
  return kOutputDiskFull;
}

int32_t mergedM4aFileWriter::encode(bool last) {
  const int channels = m_encoder->ch_layout.nb_channels;
  if (!last || m_gathered > 0) {
    // What this frame may bring (the encoder may hand out one more from before).
    if (const int32_t status = keepRoom(2 * kMaxPacketBytesPerChannel * uint64_t(channels)); status != 0) return status;
    m_frame->nb_samples = m_gathered;
    m_frame->pts = m_samples;
    m_samples += m_gathered;
    m_gathered = 0;
    if (avcodec_send_frame(m_encoder, m_frame) < 0) return kOutputFileWriteFailed;
    m_frame->nb_samples = m_encoder->frame_size;
  }
  if (last) {
    // The encoder's delayed packets: room for them too.
    if (const int32_t status = keepRoom(4 * kMaxPacketBytesPerChannel * uint64_t(channels)); status != 0) return status;
    avcodec_send_frame(m_encoder, nullptr);
  }
  const AVRational streamBase = m_container->streams[0]->time_base;
  for (;;) {
    const int received = avcodec_receive_packet(m_encoder, m_packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return 0;
    if (received < 0) return kOutputFileWriteFailed;
    av_packet_rescale_ts(m_packet, m_encoder->time_base, streamBase);
    m_packet->stream_index = 0;
    m_pendingBytes += m_packet->size;
    const int written = av_write_frame(m_container, m_packet);
    av_packet_unref(m_packet);
    ++m_packets;
    if (m_ioStatus != 0) return m_ioStatus;
    if (written < 0) return kOutputFileWriteFailed;
  }
}

int32_t mergedM4aFileWriter::outputBlock(const coreaudio::AudioBufferList& block, uint32_t frames) {
  const int frameSize = m_encoder->frame_size;
  const uint32_t channels = block.mNumberBuffers;
  constexpr float kScale = 1.0f / 2147483648.0f;
  uint32_t done = 0;
  while (done < frames) {
    // The encoder may still hold the frame's last samples: the frame is made writable first.
    if (m_gathered == 0 && av_frame_make_writable(m_frame) < 0) return kOutputFileWriteFailed;
    const uint32_t n = std::min<uint32_t>(uint32_t(frameSize - m_gathered), frames - done);
    for (uint32_t c = 0; c < channels; ++c) {
      const int32_t* src = static_cast<const int32_t*>(block.mBuffers[c].mData) + done;
      float* dst = reinterpret_cast<float*>(m_frame->data[c]) + m_gathered;
      for (uint32_t i = 0; i < n; ++i) dst[i] = float(src[i]) * kScale;
    }
    m_gathered += int(n);
    done += n;
    if (m_gathered == frameSize) {
      if (const int32_t status = encode(false); status != 0) return status;
    }
  }
  return 0;
}

int32_t mergedM4aFileWriter::updateHeader() {
  if (m_ioStatus != 0) return m_ioStatus;
  if (m_pendingBytes == 0) return 0;
  // The fragment goes out in the room kept for it, also after the room for more ran out.
  const int flushed = av_write_frame(m_container, nullptr);
  avio_flush(m_io);
  m_pendingBytes = 0;
  if (m_ioStatus != 0) return m_ioStatus;
  return flushed < 0 ? kOutputFileWriteFailed : 0;
}

void mergedM4aFileWriter::finish() {
  if (!m_headerWritten) return;
  // After a failure nothing more is encoded; the sample table goes in the room kept for it.
  if (writeStatus() == 0 && m_ioStatus == 0) {
    // A recording without a single sample still gets its audio track (the container leaves out
    // a track without packets): one silent sample, so that every player sees an empty AAC
    // recording rather than a file without sound.
    if (framesWritten() == 0 && m_gathered == 0 && av_frame_make_writable(m_frame) >= 0) {
      for (int c = 0; c < m_encoder->ch_layout.nb_channels; ++c) reinterpret_cast<float*>(m_frame->data[c])[0] = 0;
      m_gathered = 1;
    }
    encode(true);
  }
  const bool ended = av_write_trailer(m_container) >= 0 && m_ioStatus == 0;
  m_pendingBytes = 0;
  if (::ftruncate(m_fd, off_t(m_end)) != 0) {
    // The unused room stays at the end; players stop at the last fragment.
  }
  if (ended) rewriteOrdinary();
}

bool mergedM4aFileWriter::rewriteOrdinary() {
  namespace fs = std::filesystem;
  // Only while the name still leads to this recording: the copy goes over that name.
  const std::string& path = filePath();
  struct stat mine {}, named {};
  if (::fstat(m_fd, &mine) != 0 || ::stat(path.c_str(), &named) != 0 || mine.st_ino != named.st_ino ||
      mine.st_dev != named.st_dev)
    return false;
  const fs::path target(path);
  // Hidden, and with no audio file's extension: the recordings list never shows it.
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) return false;
  // The temporary file is private; the recording keeps the mode its file was made with.
  if (::fchmod(out, mine.st_mode & 07777) != 0) {
    ::close(out);
    ::unlink(temporary.c_str());
    return false;
  }

  fileSource source{m_fd, m_end};
  AVFormatContext* input = avformat_alloc_context();
  auto* inBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  AVIOContext* inIo = inBuffer ? avio_alloc_context(inBuffer, kIoBufferBytes, 0, &source, readIn, nullptr, seekIn) : nullptr;
  AVFormatContext* output = nullptr;
  AVPacket* packet = av_packet_alloc();
  bool opened = false, copied = false;
  if (input && inIo && packet) {
    input->pb = inIo;
    input->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A failed open frees the context.
    opened = avformat_open_input(&input, nullptr, av_find_input_format("mov"), nullptr) >= 0;
    if (!opened) input = nullptr;
  }
  if (opened && input->nb_streams == 1 &&
      avformat_alloc_output_context2(&output, nullptr, "ipod", temporary.c_str()) >= 0 && output) {
    const AVStream* from = input->streams[0];
    AVStream* to = avformat_new_stream(output, nullptr);
    if (to && avcodec_parameters_copy(to->codecpar, from->codecpar) >= 0 &&
        avio_open(&output->pb, temporary.c_str(), AVIO_FLAG_WRITE) >= 0) {
      to->codecpar->codec_tag = 0;
      to->time_base = from->time_base;
      // The encoder's priming samples lead the first packet: the ordinary file's edit list
      // leaves them out, as a file written in one go has it.
      const int64_t priming =
          av_rescale_q(m_encoder->initial_padding, AVRational{1, m_encoder->sample_rate}, from->time_base);
      // The samples recorded end the last packet (a fragment rounds it up to a whole packet).
      const int64_t end = av_rescale_q(m_samples, AVRational{1, m_encoder->sample_rate}, from->time_base);
      AVPacket* held = av_packet_alloc();
      int64_t first = AV_NOPTS_VALUE;
      uint64_t packets = 0;
      bool failed = !held || avformat_write_header(output, nullptr) < 0;
      auto write = [&](AVPacket* p) {
        av_packet_rescale_ts(p, from->time_base, output->streams[0]->time_base);
        p->stream_index = 0;
        p->pos = -1;
        failed = av_write_frame(output, p) < 0;
        av_packet_unref(p);
        ++packets;
      };
      while (!failed) {
        const int read = av_read_frame(input, packet);
        if (read == AVERROR_EOF) break;
        if (read < 0) {
          failed = true;
          break;
        }
        if (first == AV_NOPTS_VALUE) first = packet->dts;
        packet->pts -= first + priming;
        packet->dts -= first + priming;
        if (held->data) write(held);
        av_packet_move_ref(held, packet);
      }
      if (!failed && held->data) {
        if (end > held->pts && (held->duration <= 0 || end - held->pts < held->duration)) held->duration = end - held->pts;
        write(held);
      }
      av_packet_free(&held);
      // Every packet the encoder made, or the fragmented file stays.
      copied = !failed && packets == m_packets && av_write_trailer(output) >= 0 && output->pb->error == 0;
      avio_flush(output->pb);
      copied = copied && output->pb->error == 0;
      avio_closep(&output->pb);
    }
  }
  avformat_free_context(output);
  av_packet_free(&packet);
  if (opened)
    avformat_close_input(&input);
  else
    avformat_free_context(input);
  if (inIo) {
    av_freep(&inIo->buffer);
    avio_context_free(&inIo);
  } else {
    av_free(inBuffer);
  }
  copied = copied && ::fsync(out) == 0;
  ::close(out);
  if (!copied || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace recorder
