/*
 * Plays the decoded PCM of a voice's source through a DirectSound buffer, which either holds the
 * whole sound or serves as a shorter ring that is topped up while it plays. A buffer is made by
 * create() or duplicate(), then played, refilled and updated, and given back by release(). Data
 * moves from refill() through writableRange(), which picks the span, to fill(), which decodes, and
 * write(), which copies. Three running totals tie these together, each an offset plus a wrap
 * count: bytes played, bytes written and bytes read from the source. SoundLock is taken again in
 * nested calls, so it has to be re-entrant.
 */
#include "sound/sound_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/debug_switches.h"
#include "core/log.h"
#include "sound/ogg_sound_source.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"

using namespace platform;

namespace {

// GETCURRENTPOSITION2 asks for the accurate play cursor that writableRange() does its sums with,
// and CTRLVOLUME is what lets SetVolume work at all.
constexpr uint32_t kBufferChannelFlags =
    DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_LOCSOFTWARE;

struct BufferChannelDescription {
  uint32_t flags;
  double seconds;
};

// Indexed by the voice's channel. The first row alone has 3D control; with any other row
// describe() drops k3D, even if it was asked for. The seconds are the longest buffer a channel
// gets, and so the ring length of a streamed sound.
const BufferChannelDescription kBufferChannels[SoundSystem::kChannels] = {
    {kBufferChannelFlags | DSBCAPS_CTRL3D, 1.5},
    {kBufferChannelFlags, 1.0},
    {kBufferChannelFlags, 1.0},
    {kBufferChannelFlags, 1.0},
    {kBufferChannelFlags, 1.0},
};

// Wrap counts of a looping buffer are moved back past this.
constexpr int32_t kBufferRebaseBytes = 1 << 30;

IDirectSound8* bufferDevice() { return g_sound ? g_sound->device() : nullptr; }

// Does nothing without a sound system, so buffers can still be torn down after it is gone. Indices
// 0 to 3 count allocated buffers and 4 to 7 playing ones.
void bufferCount(int index, int32_t delta) {
  if (g_sound && index >= 0 && index < 8) g_sound->bufferCounts[index] += delta;
}

}  // namespace

SoundBuffer::SoundBuffer(SoundVoice* owner) : voice(owner) {}

// The owner has to call release() first: that is where playback is stopped and the allocation
// counter goes down.
SoundBuffer::~SoundBuffer() {
  if (!dsBuffer) return;
  logError("Can't delete sound buffer [%s]: deallocate first", name());
  // Not to leak the DirectSound objects all the same.
  if (ds3dBuffer) ds3dBuffer->Release();
  dsBuffer->Release();
}

const char* SoundBuffer::name() const { return voice ? voice->name().c_str() : ""; }

// The index follows from kStreaming and k3D, so these flags must be final before the count goes up
// and unchanged when it goes down again. That is why create() counts after describe(), and
// duplicate() after copying the flags.
int SoundBuffer::allocatedIndex() const {
  if (is(kStreaming)) return is(k3D) ? 1 : 0;
  return is(k3D) ? 3 : 2;
}

int SoundBuffer::playingIndex() const {
  if (is(kStreaming)) return is(k3D) ? 6 : 4;
  return is(k3D) ? 7 : 5;
}

// Fills in the description and also settles k3D and kStreaming for this buffer. desc keeps a
// pointer to format, so the caller's format has to live until the buffer is created.
bool SoundBuffer::describe(DSBUFFERDESC& desc, WAVEFORMATEX& format) {
  if (!voice) return false;
  const OggSoundSource& source = voice->source();
  const int32_t channel = voice->channel();
  format = source.format();
  if (is(k3D) && channel > 1) {
    return logError("Can't create sound buffer [%s]: Stereo source can't played as 3D", name());
  }
  if (channel < 0 || channel >= SoundSystem::kChannels) {
    return logError("Can't allocate sound buffer [%s]: Sound channel is out of bounds", name());
  }
  const BufferChannelDescription& row = kBufferChannels[channel];
  desc = DSBUFFERDESC();
  desc.dwSize = kDsBufferDescSize;
  desc.dwFlags = row.flags;
  const double length = row.seconds * double(format.nAvgBytesPerSec);
  // Sizes are kept in int32_t from here on, hence the cap. At 176400 bytes per second a 1.0 second
  // row gives a ring of 176400 bytes.
  desc.dwBufferBytes = uint32_t(std::min(length, double(INT32_MAX)));
  desc.lpwfxFormat = &format;
  if (is(k3D)) {
    desc.guid3DAlgorithm = DS3DALG_NO_VIRTUALIZATION;
  } else {
    desc.dwFlags &= ~(DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE);
  }
  // The flag follows what the channel really grants, because reset() asks for the 3D interface by
  // k3D.
  if (desc.dwFlags & DSBCAPS_CTRL3D) {
    flags |= k3D;
  } else {
    flags &= ~uint32_t(k3D);
  }
  const int32_t total = source.totalBytes();
  // A sound shorter than the channel's buffer gets a buffer of exactly its own size and is not
  // streamed. With a limit of 176400 bytes, a sound of 100000 is static, while one of 176400 or
  // more, or one whose total is negative, is streamed.
  if (total >= 0 && uint32_t(total) < desc.dwBufferBytes) {
    flags &= ~uint32_t(kStreaming);
    desc.dwBufferBytes = uint32_t(total);
  } else {
    flags |= kStreaming;
  }
  return true;
}

bool SoundBuffer::create() {
  if (dsBuffer) return logError("Try to twice allocate sound buffer [%s]", name());
  IDirectSound8* device = bufferDevice();
  if (!device) {
    return logError("Can't allocate sound buffer [%s]: sound device not initialized", name());
  }
  DSBUFFERDESC desc;
  WAVEFORMATEX format;
  if (!describe(desc, format)) return false;
  // sourceBytes is provisional here; write() replaces it with the capacity of the source.
  bufferBytes = ringBytes = sourceBytes = int32_t(desc.dwBufferBytes);
  IDirectSoundBuffer* created = nullptr;
  const HRESULT result = device->CreateSoundBuffer(&desc, &created, nullptr);
  if (FAILED(result) || !created) {
    if (created) created->Release();
    dsBuffer = nullptr;
    return logError("Can't create sound buffer [%s]: DXSound error [%s]", name(),
                    directSoundErrorName(result));
  }
  dsBuffer = created;
  bufferCount(allocatedIndex(), 1);
  if (debugSwitch(DEBUG_SOUND_LOG)) {
    logInfo("Allocated sound buffer [%s] for [%i]", name(), bufferBytes);
  }
  return reset();
}

bool SoundBuffer::release() {
  if (!dsBuffer) return logError("Can't deallocate sound [%s]: not allocated", name());
  // Stopping comes first because stop() needs the DirectSound buffer and also takes the playing
  // counter down.
  if (is(kPlaying)) stop();
  if (debugSwitch(DEBUG_SOUND_LOG)) {
    uint64_t played = 0;
    int32_t peak = 0;
    if (platform::soundBufferOutput(dsBuffer, &played, &peak)) {
      logInfo("Sound buffer [%s] played %llu bytes, peak %i", name(),
              static_cast<unsigned long long>(played), int(peak));
    }
  }
  {
    SoundLock lock;
    if (ds3dBuffer) ds3dBuffer->Release();
    // Cleared so that reset() asks for a new 3D interface if the buffer is created again; it skips
    // the query while this pointer is set.
    ds3dBuffer = nullptr;
    dsBuffer->Release();
    dsBuffer = nullptr;
  }
  if (debugSwitch(DEBUG_SOUND_LOG)) logInfo("Deallocated sound buffer [%s]", name());
  bufferCount(allocatedIndex(), -1);
  return true;
}

// DirectSound duplicates share the sample memory of their original. A static sound can be shared
// that way, but a streamed ring is rewritten during playback and belongs to one play position.
bool SoundBuffer::duplicate(const SoundBuffer& source) {
  if (!source.dsBuffer || source.is(kStreaming)) {
    return logError("The sound buffer [%s] can't be duplicated", source.name());
  }
  if (dsBuffer) return logError("Try to twice allocate sound buffer [%s]", name());
  IDirectSound8* device = bufferDevice();
  if (!device) return logError("Can't duplicate sound [%s] : can't find sound device", name());
  IDirectSoundBuffer* copy = nullptr;
  HRESULT result;
  {
    SoundLock lock;
    result = device->DuplicateSoundBuffer(source.dsBuffer, &copy);
  }
  if (FAILED(result) || !copy) {
    if (copy) copy->Release();
    return logError("Can't duplicate sound buffer: DSOUND error [%s]",
                    directSoundErrorName(result));
  }
  dsBuffer = copy;
  // The kind of buffer (k3D, kStreaming) carries over, the playback state does not: the copy
  // starts stopped, with all its positions at zero.
  flags = source.flags & ~uint32_t(kPlaying | kPlayStarted | kLost | kLooping);
  bufferBytes = source.bufferBytes;
  ringBytes = source.ringBytes;
  sourceBytes = source.sourceBytes;
  readOffset = loopBytes = writePos = writeWrapBytes = 0;
  lastPlayPos = playWrapBytes = writeOffset = writeLength = playCursor = writeCursor = 0;
  bufferCount(allocatedIndex(), 1);
  {
    SoundLock lock;
    // The copy stays silent until setVolume() gives it a level of its own.
    dsBuffer->SetVolume(DSBVOLUME_MIN);
  }
  return reset();
}

// Rewinds a stopped buffer and fetches the 3D interface once; create() and duplicate() both end
// here.
bool SoundBuffer::reset() {
  if (!dsBuffer) return false;
  if (is(kPlaying)) return logError("Can't reset sound buffer [%s]: Stop first", name());
  SoundLock lock;
  bool ok = SUCCEEDED(dsBuffer->SetCurrentPosition(0));
  if (is(k3D) && !ds3dBuffer) {
    void* found = nullptr;
    if (SUCCEEDED(dsBuffer->QueryInterface(IID_IDirectSound3DBuffer, &found)) && found) {
      ds3dBuffer = static_cast<IDirectSound3DBuffer*>(found);
    } else {
      ok = false;
    }
  }
  return ok;
}

bool SoundBuffer::play(bool loop) {
  if (!dsBuffer) return logError("Can't play sound buffer [%s]: allocate first", name());
  if (is(kPlaying)) return logError("Can't play sound buffer [%s] twice", name());
  SoundLock lock;
  // While stopped, writableRange() offers the whole buffer, so there is sound in it before the
  // cursor starts to move.
  refill(true);
  // A streamed ring has to loop in DirectSound even if the sound itself plays once, since the
  // cursor must come round to the newly written part. kLooping keeps what the caller asked for.
  const uint32_t playFlags = (is(kStreaming) || loop) ? DSBPLAY_LOOPING : 0;
  const bool played = SUCCEEDED(dsBuffer->Play(0, 0, playFlags));
  if (played) {
    flags |= kPlaying | kPlayStarted;
  } else {
    flags &= ~uint32_t(kPlaying | kPlayStarted);
  }
  if (loop) {
    flags |= kLooping;
  } else {
    flags &= ~uint32_t(kLooping);
  }
  bufferCount(playingIndex(), 1);
  const bool restored = restore(true);
  return played && restored;
}

// Expects dsBuffer to be set. All positions return to zero together, so the next refill() reads
// the sound from its start and writes at the start of the buffer.
bool SoundBuffer::stopBuffer() {
  SoundLock lock;
  const bool stopped = SUCCEEDED(dsBuffer->Stop());
  dsBuffer->SetCurrentPosition(0);
  readOffset = loopBytes = writePos = writeWrapBytes = 0;
  lastPlayPos = playWrapBytes = writeOffset = writeLength = playCursor = writeCursor = 0;
  flags &= ~uint32_t(kPlaying | kPlayStarted);
  bufferCount(playingIndex(), -1);
  return stopped;
}

bool SoundBuffer::stop() {
  if (!dsBuffer) return logError("Can't stop sound buffer: allocate first");
  SoundLock lock;
  if (!stopBuffer()) return false;
  restore(false);
  return true;
}

// Returns true at once if the buffer memory is still there. After a loss, Restore() brings back
// the memory but not the samples, so the positions are reset and, with refillAfter, the start of
// the sound is written again.
bool SoundBuffer::restore(bool refillAfter) {
  if (!dsBuffer) return false;
  SoundLock lock;
  uint32_t read = 0;
  flags &= ~uint32_t(kPlayStarted);
  if (FAILED(dsBuffer->GetStatus(&read))) return false;
  status = read;
  if (!(read & DSBSTATUS_BUFFERLOST)) return true;
  const HRESULT result = dsBuffer->Restore();
  if (FAILED(result)) {
    return logError("Can't restore sound buffer [%s]: %s", name(), directSoundErrorName(result));
  }
  stopBuffer();
  if (refillAfter) refill(true);
  return true;
}

bool SoundBuffer::setVolume(int32_t volume) {
  if (!dsBuffer) return logError("Can't set volume on sound buffer [%s]: allocate first", name());
  SoundLock lock;
  restore(true);
  return SUCCEEDED(dsBuffer->SetVolume(volume));
}

bool SoundBuffer::set3DPosition(const DS3DBUFFER& parameters, bool deferred) {
  if (!dsBuffer) {
    return logError("Can't set position of sound buffer [%s]: allocate first", name());
  }
  if (!ds3dBuffer) {
    return logError("Can't set position of sound [%s]: this sound is not 3d", name());
  }
  // Copied because DirectSound checks dwSize, which the caller's parameters need not have set.
  // Deferred settings take effect when the listener commits them.
  DS3DBUFFER sized = parameters;
  sized.dwSize = kDs3DBufferSize;
  SoundLock lock;
  return SUCCEEDED(
      ds3dBuffer->SetAllParameters(&sized, deferred ? DS3D_DEFERRED : DS3D_IMMEDIATE));
}

// Finds where the next write may go and leaves it in writeOffset and writeLength. Returns false if
// the cursors can't be read or there is no room beyond the guard distance.
bool SoundBuffer::writableRange() {
  if (!dsBuffer || bufferBytes <= 0) return false;
  if (!is(kPlaying)) {
    writeOffset = writePos;
    writeLength = bufferBytes;
    return true;
  }
  uint32_t play = 0;
  uint32_t written = 0;
  if (FAILED(dsBuffer->GetCurrentPosition(&play, &written))) return false;
  const int32_t play32 = play > uint32_t(bufferBytes) ? 0 : int32_t(play);
  const int32_t write32 = written > uint32_t(bufferBytes) ? 0 : int32_t(written);
  playCursor = play32;
  writeCursor = write32;

  int32_t p = play32;
  if (ringBytes > 0 && p >= ringBytes) p -= ringBytes;
  // A cursor that moved backwards has gone round once: in a ring of 1000, going from 900 to 100
  // adds 1000 and makes the total played 1100. One lap at most is seen per call, so calls must
  // come more often than the ring takes to play.
  if (p < lastPlayPos) playWrapBytes += ringBytes;
  lastPlayPos = p;
  // A long loop: the wrap counts move back together by whole rings before
  // they could overflow (only their difference counts for a loop).
  if (is(kLooping) && playWrapBytes > kBufferRebaseBytes && writeWrapBytes > kBufferRebaseBytes &&
      ringBytes > 0) {
    // Despite its name this is a number of bytes. The smaller wrap count keeps at least one ring,
    // so neither drops to zero.
    const int32_t rings = (std::min(playWrapBytes, writeWrapBytes) / ringBytes - 1) * ringBytes;
    playWrapBytes -= rings;
    writeWrapBytes -= rings;
  }

  // Room is one buffer less what is written but not yet played. With 1000 bytes, 1100 played and
  // 1900 written, 200 are free. A negative result means the totals disagree by more than a ring,
  // and writing restarts at the DirectSound write cursor.
  int64_t free = int64_t(lastPlayPos) + playWrapBytes + bufferBytes -
                 (int64_t(writePos) + writeWrapBytes);
  int32_t start = writePos;
  if (free < 0) {
    start = write32;
    free = bufferBytes;
  }
  free -= kGuardBytes;
  if (free < 0) return false;

  int64_t bound;
  // The second limit comes from the cursors themselves. Behind the play cursor, the span ends at
  // that cursor. Between the play and write cursors the data is already committed to playback, so
  // the start jumps to the write cursor. Beyond it, the span may run round the end: with 1000
  // bytes, start 900 and write cursor 200, the bound is 300. The smaller of this and the free room
  // wins.
  if (start <= play32) {
    bound = play32 - start;
  } else if (start < write32) {
    start = write32;
    bound = bufferBytes;
    free = bufferBytes;
  } else {
    bound = int64_t(write32) - start + bufferBytes;
  }
  bound -= kGuardBytes;

  int64_t length = std::min(free, bound);
  if (length < 0) return false;
  length = std::min<int64_t>(length, bufferBytes);
  // For example, with playWrapBytes 1000, lastPlayPos 900 and a new start of 50 in a ring of 1000,
  // the start lies in the next lap: absolute is 2050 and writeWrapBytes becomes 2000.
  if (start != writePos) {
    // Writing restarts elsewhere in the ring: the count of bytes written
    // follows, placed at or after the bytes played.
    const int64_t absolute =
        int64_t(playWrapBytes) + start + (start < lastPlayPos ? ringBytes : 0);
    writePos = start;
    writeWrapBytes = int32_t(absolute - start);
  }
  writeOffset = start;
  writeLength = int32_t(length);
  return true;
}

// Copies from readOffset on and advances the read and write totals. The offset has to match
// writePos, as it does coming from refill(), because writePos moves on by what is copied.
bool SoundBuffer::write(const OggSoundSource& cache, int32_t count, int32_t offset) {
  if (!dsBuffer) return logError("Can't lock sound buffer [%s]: Allocate first", name());
  if (count <= 0) return true;
  if (offset < 0 || bufferBytes <= 0) return false;
  SoundLock lock;
  sourceBytes = cache.capacity();
  void* regions[2] = {nullptr, nullptr};
  uint32_t sizes[2] = {0, 0};
  HRESULT result = dsBuffer->Lock(uint32_t(offset), uint32_t(count), &regions[0], &sizes[0],
                                  &regions[1], &sizes[1], 0);
  // One restore and one retry. If that fails too, kLost makes the next update() build the buffer
  // anew.
  if (result == DSERR_BUFFERLOST) {
    result = dsBuffer->Restore();
    if (SUCCEEDED(result)) {
      result = dsBuffer->Lock(uint32_t(offset), uint32_t(count), &regions[0], &sizes[0],
                              &regions[1], &sizes[1], 0);
    }
  }
  if (FAILED(result)) {
    flags |= kLost;
    return logError("Can't write to sound buffer [%s]: lock or restore failed [%s]", name(),
                    directSoundErrorName(result));
  }
  const uint8_t* pcm = cache.pcm();
  const int32_t decoded = std::min(cache.decoded(), sourceBytes);
  // Lock returns two regions when the span crosses the end of the buffer; otherwise the second is
  // null and is skipped.
  for (int r = 0; r < 2; ++r) {
    uint8_t* out = static_cast<uint8_t*>(regions[r]);
    int32_t remaining = out ? int32_t(sizes[r]) : 0;
    while (remaining > 0) {
      int32_t step = 0;
      // With a source of 1000 bytes, readOffset 900 and 300 to write, a looping sound copies 100,
      // wraps and copies 200 from its start. A sound played once copies 100 and adds 200 of
      // silence. Silence does not move readOffset, so data decoded later continues where the
      // copying stopped.
      const bool sounding = is(kLooping) || int64_t(readOffset) + loopBytes < sourceBytes;
      if (sounding && pcm && readOffset >= 0 && readOffset < decoded) {
        step = std::min(remaining, decoded - readOffset);
        std::memcpy(out, pcm + readOffset, size_t(step));
        readOffset += step;
        if (is(kLooping) && readOffset >= sourceBytes) {
          readOffset = 0;
          // Past the first loop the count only has to stay a positive
          // multiple of the sound.
          if (loopBytes <= kBufferRebaseBytes) loopBytes += sourceBytes;
        }
      } else {
        // Past the end (or nothing decoded there): silence for the rest.
        step = remaining;
        std::memset(out, 0, size_t(step));
      }
      out += step;
      remaining -= step;
      writePos += step;
      while (writePos >= bufferBytes) {
        writePos -= bufferBytes;
        writeWrapBytes += bufferBytes;
      }
    }
  }
  if (FAILED(dsBuffer->Unlock(regions[0], sizes[0], regions[1], sizes[1]))) {
    return logError("Can't write to sound buffer [%s]: unlock failed", name());
  }
  return true;
}

bool SoundBuffer::fill(int32_t offset, int32_t count) {
  if (count <= 0) return true;
  OggSoundSource& source = voice->source();
  // The decoding goal counts from the start of the sound: readOffset 88200 and a count of 44100
  // ask for 132300 bytes. Capped at the capacity, it stays there once a loop has gone round. The
  // sum is 64 bits wide because loopBytes can pass 1 << 30.
  const int64_t target =
      std::min<int64_t>(int64_t(loopBytes) + readOffset + count, source.capacity());
  if (!source.decodeAhead(int32_t(std::max<int64_t>(target, 0)))) return false;
  return write(source, count, offset);
}

bool SoundBuffer::refill(bool force) {
  // A static buffer got its whole sound in play(), so routine calls have work just for a streamed
  // sound that is playing.
  if (!force && !(is(kStreaming) && is(kPlaying))) return true;
  if (!voice) return false;
  if (!dsBuffer) {
    return logError("Can't decode OGG [%s] data: Sound buffer not allocated",
                    voice->source().fileName().c_str());
  }
  SoundLock lock;
  if (!writableRange()) return false;
  const int32_t frame = voice->source().frameBytes();
  // Whole sample frames are kept, or the channels would shift against each other: with frames of 4
  // bytes, 1003 becomes 1000.
  if (frame > 0) writeLength -= writeLength % frame;
  return fill(writeOffset, writeLength);
}

// Rebuilds a lost buffer and stops a sound that has reached its end. True can therefore also mean
// that it was just stopped; kPlaying tells the difference.
bool SoundBuffer::update() {
  SoundLock lock;
  if (is(kLost)) {
    if (dsBuffer) release();
    if (create()) {
      flags &= ~uint32_t(kLost);
    } else {
      flags |= kLost;
    }
    if (is(kLost)) return false;
  }
  if (!dsBuffer) return false;
  if (is(kLooping)) return true;
  // A streamed ring loops in DirectSound, so its status doesn't show the end; the sound is over
  // once more bytes are played than were read from the source. A static buffer ends by itself, and
  // the status check below notices that.
  bool stopIt = int64_t(lastPlayPos) + playWrapBytes > int64_t(readOffset) + loopBytes;
  uint32_t read = 0;
  if (!stopIt && SUCCEEDED(dsBuffer->GetStatus(&read))) {
    status = read;
    stopIt = !(read & DSBSTATUS_PLAYING);
  }
  if (stopIt) return stop();
  return true;
}
