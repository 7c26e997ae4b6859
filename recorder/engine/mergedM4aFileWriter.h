// The M4A writer: the merged samples encoded as AAC (the media library's encoder, its default
// bit rate) in an MPEG-4 audio file.
//
// While the recording goes on the file is a fragmented MPEG-4 file: a header without samples,
// then one fragment (its own small sample table and its audio) each time the writer thread
// brings the file up to date, twice a second. A recording that is killed or crashes therefore
// plays up to its last fragment. When the recording ends the file is rewritten as an ordinary
// MPEG-4 file with one sample table (a copy of the packets beside it, then renamed over it);
// where that cannot be done (no room for the copy) the fragmented file stays, which plays too.
//
// So that a recording that runs out of room still ends as a file that plays, room for the
// pending fragment and the closing index is kept reserved ahead of the audio (the file is grown
// in steps beyond what was written; the unused room is cut off at the end). When that room
// cannot be had, the writing stops with -34 and the file is finished in the room kept.
#pragma once

#include <cstdint>
#include <string>

#include "recorder/engine/mergedFileWriter.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;
struct AVFrame;
struct AVPacket;

namespace recorder {

class mergedM4aFileWriter : public mergedFileWriter {
 public:
  // The recording folder and the file name (with its extension), UTF-8; channels 1 or 2.
  // Throws outputAudioFileException, its path the folder directly followed by the name: -48 when
  // the file exists (it is left untouched), -38 when it cannot be created, -50 when the encoder
  // or the container cannot be set up, the write status when the file's head cannot be written.
  mergedM4aFileWriter(const std::string& folder, const std::string& name, uint32_t channels, uint32_t sampleRate);
  ~mergedM4aFileWriter() override;

  const std::string& getPath() const { return m_path; }

 protected:
  int32_t outputBlock(const coreaudio::AudioBufferList& block, uint32_t frames) override;
  // Writes the packets gathered since the last fragment as a fragment of their own.
  int32_t updateHeader() override;

 private:
  // Encodes the frame gathered so far (null: the encoder's end) and puts what comes out in the file.
  int32_t encode(bool last);
  // Keeps the file grown so that `bytes` more and the sample table fit; -34 when it cannot.
  int32_t keepRoom(uint64_t bytes);
  void finish();
  // Rewrites the finished fragmented file as an ordinary one under the same name; false (the
  // fragmented file stays) when that cannot be done.
  bool rewriteOrdinary();
  void release();
  static int writeOut(void* opaque, uint8_t* data, int size);
  static int64_t seekOut(void* opaque, int64_t offset, int whence);

  std::string m_path;
  int m_fd = -1;
  AVCodecContext* m_encoder = nullptr;
  AVFormatContext* m_container = nullptr;
  AVIOContext* m_io = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  bool m_headerWritten = false;
  int m_gathered = 0;     // samples in m_frame
  int64_t m_samples = 0;  // samples handed to the encoder
  uint64_t m_packets = 0;
  int64_t m_pendingBytes = 0;  // packets handed to the container and not yet in a fragment
  // The container's output: where it writes, how far the file holds its bytes, how far it is grown.
  int64_t m_position = 0;
  int64_t m_end = 0;
  int64_t m_reserved = 0;
  int32_t m_ioStatus = 0;
};

}  // namespace recorder
