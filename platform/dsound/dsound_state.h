// The objects behind the DirectSound interfaces and the one table they share.
// A single lock guards all of it: the engine's decoding thread locks and
// writes buffers while the main thread plays, stops and positions them, and
// tests mix from a third. Only platform/dsound/ includes this.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/sound_output.h"

namespace platform {
namespace dsound {

class Device;
class Buffer;
class Buffer3D;
class Listener;

// Counter ticks (platform/clock.h) and frames at a rate: floor(ticks *
// rate / frequency), without overflow for any run of the counter.
int64_t framesIn(int64_t ticks, uint32_t rate);
int64_t counterNow();
// The counter ticks that hold `frames` frames at `rate`: the fewest whose
// framesIn is `frames`.
int64_t ticksFor(uint64_t frames, uint32_t rate);

// A stretch a buffer played that the sink has not mixed yet: from
// `startFrame` at `startTicks` until `endTicks` (or its natural end).
struct Stretch {
  int64_t startTicks = 0;
  int64_t endTicks = 0;
  uint32_t startFrame = 0;
  bool looping = false;
  int64_t counted = 0;  // frames of it already counted as consumed
};

// The sink: recent output frames, interleaved stereo at the primary rate.
struct Sink {
  uint32_t rate = 0;
  std::vector<int16_t> ring;  // 2 * rate samples
  std::vector<float> sum;     // the window being mixed
  std::vector<int16_t> view;  // sinkSamples' copy, oldest first
  int64_t restartTicks = 0;   // nothing played before this reaches the sink
  bool started = false;
  int64_t next = 0;       // the sink frame (counter time at `rate`) mixed next
  uint64_t produced = 0;  // frames written to the ring since it started
  // What was mixed since the capture and the audio output last took it
  // (kept only while one of them wants it).
  std::vector<int16_t> pending;
};

// Where the sound's time stands on an audio output: the output whose taken
// frames move it, at which rate, and the taken frames and the time at the
// moment it began to count (or last opened again).
struct Pace {
  const SoundOutput* output = nullptr;  // none: the time is the counter's
  uint32_t rate = 0;
  uint64_t takenAtBase = 0;
  int64_t base = 0;
  int64_t last = 0;  // the time last answered
};

struct Shared {
  std::mutex lock;
  bool available = true;
  DSCAPS caps;
  bool capsFailure = false;
  std::vector<uint32_t> refusedLevels;
  bool loseNextLock = false;
  uint32_t lastLevel = 0;
  int live = 0;
  std::vector<Buffer*> buffers;  // every live buffer, oldest first
  WAVEFORMATEX primaryFormat;
  DS3DLISTENER committedListener;
  int listenerCommits = 0;
  float lineGain = 1.0f;
  Sink sink;
  // The real backend's audio output, made with the first device; none on
  // the headless backend or when it could not be made (`outputFailed`: a
  // forced real backend then has no device).
  std::shared_ptr<SoundOutput> output;
  bool outputTried = false;
  bool outputFailed = false;
  Pace pace;
};

// Never destroyed: an object may be released from a static destructor.
Shared& shared();
using Guard = std::lock_guard<std::mutex>;

DSCAPS defaultCaps();
WAVEFORMATEX defaultPrimaryFormat();
DS3DLISTENER defaultListener();
DS3DBUFFER default3DBuffer();
// DS_OK, DSERR_BADFORMAT or DSERR_INVALIDPARAM for a buffer's or the
// primary buffer's format.
HRESULT checkFormat(const WAVEFORMATEX& format);
// The sound's time in counter ticks, under the lock: every play cursor and
// the mixer read it. Without an output it is the counter; with one it
// starts from the counter and then moves only as the output takes frames,
// so a device that plays slower or stalls holds the cursors back with it,
// and one opened again at another rate goes on from where the time stood.
int64_t soundNow(Shared& s);
// Makes the real backend's audio output with the first device; false when
// a forced real backend has none. Under the lock.
bool startOutput(Shared& s);
// Empties the sink and sizes it for the primary format; under the lock.
void restartSink(Shared& s);
// Mixes into the sink what every buffer played up to now; under the lock.
// Run before anything changes what a buffer puts out.
void mixUpToNow(Shared& s);
// The gains a 3D buffer's place gives its left and right sides (dsound.h
// states the rules).
struct SideGains {
  float left = 1.0f;
  float right = 1.0f;
};
SideGains spatialGains(const DS3DBUFFER& buffer, const DS3DLISTENER& listener, bool muteAtMax);
// The buffer behind an interface pointer, or null when it is none of ours
// alive; under the lock.
Buffer* findBuffer(Shared& s, IDirectSoundBuffer* buffer);

class Device final : public IDirectSound8 {
 public:
  Device();
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out,
                            void* outer) override;
  HRESULT GetCaps(DSCAPS* caps) override;
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original,
                               IDirectSoundBuffer** duplicate) override;
  HRESULT SetCooperativeLevel(HWND window, uint32_t level) override;

  // Under the lock from here on.
  void addRefLocked() { ++m_refs; }
  uint32_t level() const { return m_level; }
  // The live primary buffer and listener (they clear these as they go).
  Buffer* primary = nullptr;
  Listener* listener = nullptr;
  DS3DLISTENER listenerPending;
  DS3DLISTENER listenerCommitted;

 private:
  ~Device() override;
  uint32_t m_refs = 1;
  uint32_t m_level = 0;
};

class Buffer final : public IDirectSoundBuffer {
 public:
  // A primary buffer (no format) or a secondary one; one reference on the
  // device.
  Buffer(Device* device, uint32_t flags, const WAVEFORMATEX* format, uint32_t bytes);
  // A duplicate: the same samples, its own cursor, volume and state.
  Buffer(Device* device, const Buffer& original);

  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT QueryInterface(const GUID& iid, void** out) override;
  HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) override;
  HRESULT GetFormat(WAVEFORMATEX* format, uint32_t size, uint32_t* written) override;
  HRESULT GetStatus(uint32_t* status) override;
  HRESULT GetVolume(int32_t* volume) override;
  HRESULT GetPan(int32_t* pan) override;
  HRESULT Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
               uint32_t* secondBytes, uint32_t flags) override;
  HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) override;
  HRESULT SetCurrentPosition(uint32_t position) override;
  HRESULT SetFormat(const WAVEFORMATEX* format) override;
  HRESULT SetVolume(int32_t volume) override;
  HRESULT SetPan(int32_t pan) override;
  HRESULT Stop() override;
  HRESULT Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) override;
  HRESULT Restore() override;

  // Under the lock from here on.
  void addRefLocked() { ++m_refs; }
  bool isPrimary() const { return (flags & DSBCAPS_PRIMARYBUFFER) != 0; }
  // The frame under the play cursor at `now`, and whether it still plays
  // (a buffer that is not looping stops at its end, the cursor back at 0).
  uint32_t frameAt(int64_t now, bool* stillPlaying) const;
  // The play cursor at `now` in bytes, and the write cursor; secondary
  // buffers only.
  uint32_t cursorsAt(int64_t now, uint32_t* write) const;
  // Ends the current stretch at `now` (kept for the sink) and anchors the
  // cursor there, before anything changes how it moves.
  void settle(int64_t now);
  // Something of it is still to be mixed: it plays, or played since the
  // last mix.
  bool unheard() const { return playing || !unmixed.empty(); }

  Device* const device;
  const uint32_t flags;
  const WAVEFORMATEX format;  // the primary buffer's is unused
  const uint32_t bytes;       // whole frames
  const uint32_t frames;
  // Shared with duplicates; 16-bit samples, handed out as bytes.
  const std::shared_ptr<std::vector<int16_t>> samples;

  int32_t volume = DSBVOLUME_MAX;
  int32_t pan = DSBPAN_CENTER;
  bool playing = false;
  bool looping = false;
  bool lost = false;
  int64_t anchorTicks = 0;
  uint32_t anchorFrame = 0;
  int64_t anchorCounted = 0;  // frames since the anchor counted as consumed
  std::vector<Stretch> unmixed;
  struct Locked {
    void* first;
    uint32_t firstBytes;
    void* second;
    uint32_t secondBytes;
  };
  std::vector<Locked> locks;

  DS3DBUFFER params3D;     // as last set (deferred ones included)
  DS3DBUFFER committed3D;  // as in force
  Buffer3D* iface3D = nullptr;

  uint64_t bytesMixed = 0;
  int32_t peak = 0;

 private:
  ~Buffer() override;
  uint32_t m_refs = 1;
};

class Buffer3D final : public IDirectSound3DBuffer {
 public:
  explicit Buffer3D(Buffer* buffer);
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetAllParameters(DS3DBUFFER* out) override;
  HRESULT SetAllParameters(const DS3DBUFFER* in, uint32_t apply) override;
  HRESULT SetPosition(float x, float y, float z, uint32_t apply) override;
  void addRefLocked() { ++m_refs; }

 private:
  ~Buffer3D() override;
  Buffer* const m_buffer;
  uint32_t m_refs = 1;
};

class Listener final : public IDirectSound3DListener {
 public:
  explicit Listener(Buffer* primary);
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetAllParameters(DS3DLISTENER* out) override;
  HRESULT SetAllParameters(const DS3DLISTENER* in, uint32_t apply) override;
  HRESULT CommitDeferredSettings() override;
  void addRefLocked() { ++m_refs; }

 private:
  ~Listener() override;
  Buffer* const m_primary;
  uint32_t m_refs = 1;
};

}  // namespace dsound
}  // namespace platform
