// The program's wrapper of one DirectSound secondary buffer, owned by a
// voice. A sound shorter than its channel's buffer length gets a static
// buffer holding the whole sound (shared by later voices through
// duplication); a longer one streams through a ring of 1.5 s (channel
// Effect) or 1.0 s (the other channels) that is refilled from the voice's
// PCM cache behind the play cursor. Every operation that touches the
// DirectSound buffer takes the sound lock.
#pragma once

#include <cstdint>

#include "platform/dsound/dsound.h"

class OggSoundSource;
class SoundVoice;

class SoundBuffer {
 public:
  enum Flag : uint32_t {
    kPlaying = 0x1,
    kLooping = 0x4,
    k3D = 0x8,
    kStreaming = 0x10,
    kLost = 0x20,
    kPlayStarted = 0x40,  // the last Play call succeeded
  };
  // Bytes kept free on either side of the play cursor by a refill.
  static constexpr int32_t kGuardBytes = 32;

  explicit SoundBuffer(SoundVoice* owner);
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  // The description and format of the buffer for the voice's source and
  // channel; sets the 3D and streaming flags.
  bool describe(platform::DSBUFFERDESC& desc, platform::WAVEFORMATEX& format);
  bool create();
  bool release();
  // Shares the memory of a static buffer; the copy starts silent.
  bool duplicate(const SoundBuffer& source);
  bool reset();
  bool play(bool loop);
  bool stop();
  // Restores a lost buffer (stopping it; `refill` writes it again).
  bool restore(bool refill);
  // Hundredths of a decibel.
  bool setVolume(int32_t volume);
  bool set3DPosition(const platform::DS3DBUFFER& parameters, bool deferred);
  // The ring range to write next into writeOffset / writeLength; false when
  // there is nothing to write or the cursors cannot be read.
  bool writableRange();
  // Writes `count` bytes at ring offset `offset` from the cache of `cache`,
  // silence past the end of a sound that does not loop.
  bool write(const OggSoundSource& cache, int32_t count, int32_t offset);
  // Decodes what the writable range needs and writes it; unless forced only
  // a streaming buffer that plays is refilled.
  bool refill(bool force);
  // Thread side: re-creates a lost buffer, stops a finished one.
  bool update();

  bool allocated() const { return dsBuffer != nullptr; }
  bool is(uint32_t flag) const { return (flags & flag) != 0; }

  SoundVoice* voice = nullptr;
  platform::IDirectSoundBuffer* dsBuffer = nullptr;
  platform::IDirectSound3DBuffer* ds3dBuffer = nullptr;
  uint32_t status = 0;
  int32_t readOffset = 0;
  int32_t loopBytes = 0;
  int32_t sourceBytes = 0;
  int32_t writePos = 0;
  int32_t writeWrapBytes = 0;
  int32_t bufferBytes = 0;
  int32_t lastPlayPos = 0;
  int32_t playWrapBytes = 0;
  int32_t ringBytes = 0;
  int32_t writeOffset = 0;
  int32_t writeLength = 0;
  int32_t playCursor = 0;
  int32_t writeCursor = 0;
  uint32_t flags = 0;

 private:
  const char* name() const;
  // Stop without the restore that follows (restore itself stops).
  bool stopBuffer();
  // Decode ahead and write `count` bytes at `offset`.
  bool fill(int32_t offset, int32_t count);
  int allocatedIndex() const;
  int playingIndex() const;
};
