// The merging core of the file writers. Up to a few sources (the microphone and speaker capture
// units of a call) feed one writer.
//
// prepare(), on the thread that starts or resumes a source, gives the source its slot: a
// converter from its streamFormat to clientFormat and a FIFO. On the source's real-time thread,
// process() converts each cycle, in as many steps as it takes, and hands the samples to that FIFO:
// it takes no lock, allocates nothing and never waits for the disk. The writer thread mixes what
// the sources have, sample by sample, saturating, and hands each mixed block to the file type's
// output (outputBlock).
//
// One source has one slot. A source paused and resumed (or bound to another device) before the
// writer drained it goes on in the same FIFO, after what it had queued, with the converter it had.
//
// Sources that deliver blocks of different sizes neither lose samples nor drift: the writer mixes
// as many frames as every recording source has. A source that has nothing (it has just started,
// or stopped delivering) holds the others back for holdBack() at most (or until their FIFOs are
// half full); it is then taken as silence until it delivers again. At pause, stop and close
// nothing queued is thrown away: a source's remaining samples are mixed with whatever the others
// have, the shorter side padded with silence.
//
// Each FIFO holds kFifoSeconds of audio, so a disk that stalls for seconds costs nothing. Frames
// that still find no room are counted, and the loss handler is told once per writer; the writing
// goes on.
//
// What the writer thread meets is handled here for every file type. updateHeader(), the file
// type's hook that makes the file agree with what was written, runs twice a second while the
// writing goes on, whenever it comes to rest, and after a failed write, so that a crash costs at
// most the last half second. Each time, and once more when the writing ends, the writer makes
// sure the file still has its name (keepName): a folder removed under a recording costs nothing. A failed write (or a failed encoder) stops the writing for good:
// writeStatus() reports it, process() and prepare() return it, and the failure handler is called
// once. No hook is called under the lock that prepare(), pause() and stop() take. Each file type
// finishes its file in its destructor, after close(): what was written stays readable, also after
// a failure.
//
// Every file type creates its file the same way (never over an existing one) and writes it with
// the same failure statuses: the helpers below.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/Doorbell.h"
#include "platform/foundation/Thread.h"
#include "recorder/engine/baseAudioProcUnit.h"
#include "recorder/engine/sampleFifo.h"

namespace recorder {

class mergedFileWriter : public baseAudioProcUnit {
 public:
#ifdef KAVRO_FUZZ_LEAN_BUFFERS
  // The fuzzing build (docs/fuzzing.md) starts many short recordings, each allocating its buffers
  // afresh: there blocks are a quarter of the size and the FIFOs hold a second.
  static constexpr uint32_t bufferBytes = 8192;
  static constexpr double kFifoSeconds = 1.0;
#else
  // Capacity of each channel buffer of a converted block.
  static constexpr uint32_t bufferBytes = 32768;
  // Audio each source's FIFO holds: how long the disk may stall before frames are lost.
  static constexpr double kFifoSeconds = 10.0;
#endif
  static constexpr size_t kMaxSlots = 8;

  ~mergedFileWriter() override;

  // -18 for a source that was not prepared.
  int32_t process(audioSource* source, uint32_t* ioActionFlags,
                  const coreaudio::AudioTimeStamp* timeStamp, uint32_t busNumber,
                  uint32_t frameCount, coreaudio::AudioBufferList* data) override;
  // A fresh converter from the source's new streamFormat; what it queued stays.
  int32_t updateSrcFormat(audioSource* source) override;
  // The source's queued samples are still written; its slot waits for the resume.
  int32_t pause(audioSource* source) override;
  int32_t stop(audioSource* source) override;
  int32_t prepare(audioSource* source) override;

  const coreaudio::AudioStreamBasicDescription& getClientFormat() const { return clientFormat; }
  // 32-bit signed samples, one buffer per channel: what the compressing writers take.
  static coreaudio::AudioStreamBasicDescription int32ClientFormat(uint32_t channels, uint32_t sampleRate);
  // 0 while writing works; the status of the failed write after that.
  int32_t writeStatus() const { return m_writeStatus.load(); }
  // Both handlers are called on the writer thread, at most once each.
  void setFailureHandler(std::function<void(int32_t status)> handler);
  void setLossHandler(std::function<void()> handler);
  void setHoldBack(foundation::Clock::duration d) { m_holdBack = d; }
  foundation::Clock::duration holdBack() const { return m_holdBack; }
  uint64_t framesWritten() const { return m_framesWritten.load(); }
  // Converted frames that found no room in a full FIFO (the writer thread fell behind).
  uint64_t framesDropped() const { return m_framesDropped.load(); }

  // For feeders that are not real-time (a file pushed through the writer): waits until the
  // source's FIFO has room for `frames` converted frames. False on time-out.
  bool waitForRoom(audioSource* source, uint32_t frames, foundation::Clock::duration timeout);
  // Waits until everything queued has been written (or the writing failed).
  void waitUntilWritten();

 protected:
  explicit mergedFileWriter(const coreaudio::AudioStreamBasicDescription& clientFormat);

  // Writes one mixed block: clientFormat samples, one buffer per channel, `frames` frames.
  // Runs on the writer thread. A non-zero status stops the writing.
  virtual int32_t outputBlock(const coreaudio::AudioBufferList& block, uint32_t frames) = 0;
  // Makes the file agree with what has been written so far (the WAV writer patches its sizes).
  // Runs on the writer thread; a non-zero status stops the writing.
  virtual int32_t updateHeader() { return 0; }
  // Writes everything still queued and ends the writer thread. Subclasses call it first in their
  // destructors, while the output they write to still exists.
  void close();

  // Creates the recording file for writing (and reading back), exclusively: an existing file is never touched, and
  // nothing can slip in between a check and the creation. Throws outputAudioFileException with
  // -48 when the file exists, -38 when it cannot be created. The writer keeps the file under
  // that name (keepName).
  int createOutputFile(const std::string& path);
  // Where the recording is now: the path it was created at, or the file beside it that took
  // over (keepName).
  const std::string& filePath() const { return m_filePath; }
  // Writes all of `bytes` at the file's position (or at `at` when it is not negative). 0, or the
  // status of the failure (-34 no room left, -36 any other error); `written` gets how many bytes
  // arrived.
  static int32_t writeToFile(int fd, const void* data, size_t bytes, size_t* written = nullptr, int64_t at = -1);
  // The status of a failed write with errno `error`.
  static int32_t writeFailure(int error);

  coreaudio::AudioStreamBasicDescription clientFormat;

 private:
  struct sourceSlot;
  // Paused: the source comes back (its queue is still written meanwhile). Draining: it is gone
  // for good; the slot is free once its queue is written.
  enum SlotState : int { Free = 0, Active = 1, Paused = 2, Draining = 3 };

  sourceSlot* findActive(const audioSource* source) const;
  // The slot of the source in any state but Free.
  sourceSlot* findSlot(const audioSource* source) const;
  // Under m_lock: a converter for the source's current streamFormat.
  int32_t makeConverter(const audioSource* source, sourceSlot& slot);
  void releaseSlot(sourceSlot& slot);
  int32_t retire(audioSource* source, SlotState to);
  void writeToDiskThread();
  // Mixes `frames` frames of the given slots and writes them; returns the output's status.
  int32_t mixAndWrite(sourceSlot* const* slots, size_t count, uint32_t frames);
  // Runs `hook` with m_lock released.
  template <class Hook>
  auto unlocked(std::unique_lock<std::mutex>& lock, Hook hook);
  // A recording file that lost its name (its folder removed, or removed and made again) would
  // be gone with the writer: a new file under that name (or beside it, when the name is taken)
  // takes what was written, and the writing goes on in it, through the same descriptor. 0, or
  // the write status when no such file can be had.
  int32_t keepName();
  // keepName, then the file type's updateHeader.
  int32_t bringUpToDate();

  uint32_t m_fifoFrames = 0;
  uint32_t m_chunkFrames = 0;
  std::array<std::unique_ptr<sourceSlot>, kMaxSlots> m_slots;
  std::mutex m_lock;  // slot set-up and retirement, the writer's decisions; never taken by process()
  foundation::Condition m_roomFreed;
  foundation::Condition m_idle;
  foundation::Doorbell m_wake;  // rung by the sources (real-time threads) and by pause, stop, close
  std::atomic<bool> m_running{true};
  std::atomic<bool> m_threadStarted{false};
  foundation::Thread writerThread;
  std::atomic<int32_t> m_writeStatus{0};
  std::function<void(int32_t)> m_failureHandler;
  std::function<void()> m_lossHandler;
  foundation::Clock::duration m_holdBack = foundation::seconds(0.5);
  std::atomic<uint64_t> m_framesWritten{0};
  std::atomic<uint64_t> m_framesDropped{0};
  bool m_writtenAll = true;
  bool m_writerEnded = false;  // the writer thread finished (closed or failed)
  std::string m_filePath;      // the recording file and its descriptor (createOutputFile)
  int m_fileFd = -1;

  // Writer thread's buffers, allocated once.
  std::vector<int64_t> m_accumulator;
  std::vector<std::vector<uint8_t>> m_mixBuffers;
  coreaudio::AudioBufferList m_mixList;
};

}  // namespace recorder
