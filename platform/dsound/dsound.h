// DirectSound 8 as the engine calls it: the device with its capabilities and
// cooperative level, the primary buffer (format, play), secondary buffers
// with play and write cursors that move on the clock service at the
// buffer's byte rate, locks over the ring memory (two regions across the
// wrap), duplicates that share the samples, volume and pan in hundredths of
// a dB, the 3D buffer and listener parameters (kept, deferred and committed)
// and a software mixer that sums the playing buffers into a null sink that
// tests read. The mixer places 3D buffers by their committed parameters and
// the listener's (distance, rolloff and side; not cones or Doppler).
// Frequency changes, effects and capture are not offered; samples are
// 16-bit PCM (8-bit formats answer DSERR_BADFORMAT, as 3D buffers that are
// not mono answer DSERR_INVALIDPARAM). The primary buffer keeps the output
// format and the listener but has no memory: Lock, Unlock and the cursor
// calls answer DSERR_INVALIDCALL on it. Every object may be used from any
// thread. Size fields are the engine's 32-bit ones: DSCAPS 96, DSBUFFERDESC
// 36, DS3DBUFFER and DS3DLISTENER 64.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dinput.h"
#include "platform/hresult.h"
#include "platform/window.h"

namespace platform {

class SoundOutput;

// -- results --
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DS_NO_VIRTUALIZATION = 0x0878000A;
constexpr HRESULT DSERR_ALLOCATED = int32_t(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = int32_t(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDPARAM = int32_t(0x80070057u);
constexpr HRESULT DSERR_INVALIDCALL = int32_t(0x88780032u);
constexpr HRESULT DSERR_GENERIC = int32_t(0x80004005u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = int32_t(0x88780046u);
constexpr HRESULT DSERR_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr HRESULT DSERR_BADFORMAT = int32_t(0x88780064u);
constexpr HRESULT DSERR_UNSUPPORTED = int32_t(0x80004001u);
constexpr HRESULT DSERR_NODRIVER = int32_t(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = int32_t(0x88780082u);
constexpr HRESULT DSERR_NOAGGREGATION = int32_t(0x80040110u);
constexpr HRESULT DSERR_BUFFERLOST = int32_t(0x88780096u);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = int32_t(0x887800A0u);
constexpr HRESULT DSERR_UNINITIALIZED = int32_t(0x887800AAu);
constexpr HRESULT DSERR_NOINTERFACE = int32_t(0x80004002u);
constexpr HRESULT DSERR_ACCESSDENIED = int32_t(0x80070005u);
constexpr HRESULT DSERR_BUFFERTOOSMALL = int32_t(0x887800B4u);
constexpr HRESULT DSERR_DS8_REQUIRED = int32_t(0x887800BEu);

// -- cooperative levels --
constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;
constexpr uint32_t DSSCL_EXCLUSIVE = 3;
constexpr uint32_t DSSCL_WRITEPRIMARY = 4;

// -- capabilities --
constexpr uint32_t DSCAPS_PRIMARYMONO = 0x00000001;
constexpr uint32_t DSCAPS_PRIMARYSTEREO = 0x00000002;
constexpr uint32_t DSCAPS_PRIMARY8BIT = 0x00000004;
constexpr uint32_t DSCAPS_PRIMARY16BIT = 0x00000008;
constexpr uint32_t DSCAPS_CONTINUOUSRATE = 0x00000010;
constexpr uint32_t DSCAPS_EMULDRIVER = 0x00000020;
constexpr uint32_t DSCAPS_CERTIFIED = 0x00000040;
constexpr uint32_t DSCAPS_SECONDARYMONO = 0x00000100;
constexpr uint32_t DSCAPS_SECONDARYSTEREO = 0x00000200;
constexpr uint32_t DSCAPS_SECONDARY8BIT = 0x00000400;
constexpr uint32_t DSCAPS_SECONDARY16BIT = 0x00000800;

// 96 bytes on the engine's platform: 24 u32 fields.
struct DSCAPS {
  uint32_t dwSize = 0;
  uint32_t dwFlags = 0;
  uint32_t dwMinSecondarySampleRate = 0;
  uint32_t dwMaxSecondarySampleRate = 0;
  uint32_t dwPrimaryBuffers = 0;
  uint32_t dwMaxHwMixingAllBuffers = 0;
  uint32_t dwMaxHwMixingStaticBuffers = 0;
  uint32_t dwMaxHwMixingStreamingBuffers = 0;
  uint32_t dwFreeHwMixingAllBuffers = 0;
  uint32_t dwFreeHwMixingStaticBuffers = 0;
  uint32_t dwFreeHwMixingStreamingBuffers = 0;
  uint32_t dwMaxHw3DAllBuffers = 0;
  uint32_t dwMaxHw3DStaticBuffers = 0;
  uint32_t dwMaxHw3DStreamingBuffers = 0;
  uint32_t dwFreeHw3DAllBuffers = 0;
  uint32_t dwFreeHw3DStaticBuffers = 0;
  uint32_t dwFreeHw3DStreamingBuffers = 0;
  uint32_t dwTotalHwMemBytes = 0;
  uint32_t dwFreeHwMemBytes = 0;
  uint32_t dwMaxContigFreeHwMemBytes = 0;
  uint32_t dwUnlockTransferRateHwBuffers = 0;
  uint32_t dwPlayCpuOverheadSwBuffers = 0;
  uint32_t dwReserved1 = 0;
  uint32_t dwReserved2 = 0;
};
constexpr uint32_t kDsCapsSize = 96;

// -- wave format --
constexpr uint16_t WAVE_FORMAT_PCM = 1;
struct WAVEFORMATEX {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

// -- buffers --
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr uint32_t DSBCAPS_STATIC = 0x00000002;
constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr uint32_t DSBCAPS_CTRL3D = 0x00000010;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x00000040;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr uint32_t DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr uint32_t DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000;

// The engine's size field is 36 (a 32-bit pointer to the format).
struct DSBUFFERDESC {
  uint32_t dwSize = 0;
  uint32_t dwFlags = 0;
  uint32_t dwBufferBytes = 0;
  uint32_t dwReserved = 0;
  const WAVEFORMATEX* lpwfxFormat = nullptr;
  GUID guid3DAlgorithm;
};
constexpr uint32_t kDsBufferDescSize = 36;

// The 3D algorithm without virtualisation (all zero).
extern const GUID DS3DALG_NO_VIRTUALIZATION;

constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;

constexpr uint32_t DSBSTATUS_PLAYING = 0x00000001;
constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr uint32_t DSBSTATUS_LOOPING = 0x00000004;

// A playing buffer's write cursor runs this far ahead of its play cursor,
// in whole frames (less than the buffer when it is shorter); a stopped
// buffer's write cursor is its play cursor.
constexpr uint32_t kDsWriteLeadMilliseconds = 10;

constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x00000002;

// Hundredths of a decibel.
constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
// The attenuation of one side in hundredths of a decibel: a positive pan
// lowers the left channel, a negative one the right; the other stays whole.
constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_CENTER = 0;
constexpr int32_t DSBPAN_RIGHT = 10000;

// -- 3D --
constexpr uint32_t DS3D_IMMEDIATE = 0;
constexpr uint32_t DS3D_DEFERRED = 1;
constexpr uint32_t DS3DMODE_NORMAL = 0;
constexpr uint32_t DS3DMODE_HEADRELATIVE = 1;
constexpr uint32_t DS3DMODE_DISABLE = 2;

struct D3DVECTOR_DS {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// The engine's size field is 64.
struct DS3DBUFFER {
  uint32_t dwSize = 0;
  D3DVECTOR_DS vPosition;
  D3DVECTOR_DS vVelocity;
  uint32_t dwInsideConeAngle = 360;
  uint32_t dwOutsideConeAngle = 360;
  D3DVECTOR_DS vConeOrientation{0.0f, 0.0f, 1.0f};
  int32_t lConeOutsideVolume = 0;
  float flMinDistance = 1.0f;
  float flMaxDistance = 1000000000.0f;
  uint32_t dwMode = DS3DMODE_NORMAL;
};
constexpr uint32_t kDs3DBufferSize = 64;

// The engine's size field is 64.
struct DS3DLISTENER {
  uint32_t dwSize = 0;
  D3DVECTOR_DS vPosition;
  D3DVECTOR_DS vVelocity;
  D3DVECTOR_DS vOrientFront{0.0f, 0.0f, 1.0f};
  D3DVECTOR_DS vOrientTop{0.0f, 1.0f, 0.0f};
  float flDistanceFactor = 1.0f;
  float flRolloffFactor = 1.0f;
  float flDopplerFactor = 1.0f;
};
constexpr uint32_t kDs3DListenerSize = 64;

// Interface ids for QueryInterface.
extern const GUID IID_IDirectSound3DBuffer;
extern const GUID IID_IDirectSound3DListener;

class IDirectSound3DBuffer {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT GetAllParameters(DS3DBUFFER* out) = 0;
  virtual HRESULT SetAllParameters(const DS3DBUFFER* in, uint32_t apply) = 0;
  virtual HRESULT SetPosition(float x, float y, float z, uint32_t apply) = 0;

 protected:
  virtual ~IDirectSound3DBuffer() = default;
};

class IDirectSound3DListener {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT GetAllParameters(DS3DLISTENER* out) = 0;
  virtual HRESULT SetAllParameters(const DS3DLISTENER* in, uint32_t apply) = 0;
  virtual HRESULT CommitDeferredSettings() = 0;

 protected:
  virtual ~IDirectSound3DListener() = default;
};

class IDirectSoundBuffer {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // IID_IDirectSound3DBuffer (buffers made with DSBCAPS_CTRL3D) or
  // IID_IDirectSound3DListener (the primary buffer made with
  // DSBCAPS_CTRL3D); E_NOINTERFACE otherwise.
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
  virtual HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  virtual HRESULT GetFormat(WAVEFORMATEX* format, uint32_t size, uint32_t* written) = 0;
  virtual HRESULT GetStatus(uint32_t* status) = 0;
  virtual HRESULT GetVolume(int32_t* volume) = 0;
  // Buffers made with DSBCAPS_CTRLPAN (DSERR_CONTROLUNAVAIL otherwise).
  virtual HRESULT GetPan(int32_t* pan) = 0;
  virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
                       void** second, uint32_t* secondBytes, uint32_t flags) = 0;
  virtual HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
  virtual HRESULT SetCurrentPosition(uint32_t position) = 0;
  // Primary buffer only, at DSSCL_PRIORITY or above (DSERR_PRIOLEVELNEEDED
  // otherwise).
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
  virtual HRESULT SetVolume(int32_t volume) = 0;
  virtual HRESULT SetPan(int32_t pan) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) = 0;
  virtual HRESULT Restore() = 0;

 protected:
  virtual ~IDirectSoundBuffer() = default;
};

class IDirectSound8 {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out,
                                    void* outer) = 0;
  virtual HRESULT GetCaps(DSCAPS* caps) = 0;
  virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original,
                                       IDirectSoundBuffer** duplicate) = 0;
  // Needs a live window (DSERR_INVALIDPARAM otherwise).
  virtual HRESULT SetCooperativeLevel(HWND window, uint32_t level) = 0;

 protected:
  virtual ~IDirectSound8() = default;
};

// The default device (guid null). DSERR_NODRIVER while the test interface
// says there is no device.
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, void* outer);

// The gain of the wave-out line (0..1, 0 while muted) that the sink applies
// last, after summing; the mixer service sets it when its volume changes.
void setSoundSinkLineGain(float gain);
float soundSinkLineGain();

// The device's output step: every playing secondary buffer is mixed into
// the null sink from where it was last mixed up to its play cursor now (as
// a sound card would have played it meanwhile), and what was mixed since
// the last step (here or by a change to a playing buffer) goes on to the
// capture and the audio output. The sound system's thread runs it once a
// cycle; tests run it where they look.
void mixSoundOutput();
// What a buffer put out since its creation: the bytes its play cursor
// passed up to the last mix and the peak absolute sample it gave the mix
// (after its gains, the larger side's); false for anything that is not a
// live buffer.
bool soundBufferOutput(IDirectSoundBuffer* buffer, uint64_t* bytes, int32_t* peak);

namespace test {
// Back to the defaults: a device exists; capabilities: the six mono,
// stereo and 16-bit flags of primary and secondary buffers, secondary
// rates 100..200000, no emulation and no hardware buffers or memory; every
// cooperative level accepted; no lost buffers; the primary format 44100 Hz
// 16-bit stereo; the listener record and its commits cleared; the sink
// emptied. Live objects stay alive; the line gain (the mixer service's) is
// left as it is.
void resetDirectSound();
// The next device plays into `output` (opened at the primary rate) instead
// of the backend's own; it stays until the next reset.
void useSoundOutput(std::shared_ptr<SoundOutput> output);
void setDirectSoundAvailable(bool available);
void setDirectSoundCaps(const DSCAPS& caps);
// GetCaps fails (DSERR_GENERIC) while set.
void setDirectSoundCapsFailure(bool fail);
// SetCooperativeLevel with this level answers DSERR_ALLOCATED.
void refuseCooperativeLevel(uint32_t level, bool refused);
uint32_t directSoundCooperativeLevel();
// The next Lock on any secondary buffer loses that buffer: the Lock answers
// DSERR_BUFFERLOST and the buffer stops; until Restore, its Lock and Play
// answer DSERR_BUFFERLOST and GetStatus reports DSBSTATUS_BUFFERLOST.
void loseNextSoundBufferLock();
// Live objects (devices, buffers, 3D interfaces, listeners).
int liveDirectSoundObjects();
// The committed listener parameters (the last immediate set or commit).
DS3DLISTENER committedListener();
int listenerCommits();
// The primary buffer's format as set.
WAVEFORMATEX primaryFormat();
// A buffer's 3D parameters in force (the last immediate set or commit); the
// defaults for anything that is not a live buffer.
DS3DBUFFER committed3DBuffer(IDirectSoundBuffer* buffer);

// The sink: mixes every playing secondary buffer from its last mixed
// position up to its play cursor now (at the primary rate, 16-bit stereo)
// into a bounded ring of recent output frames. Each side of a buffer is
// scaled by 10^(volume/2000), by its pan (the attenuated side by
// 10^(-|pan|/2000)) or, for a 3D buffer, by its place (below), then all
// are summed, scaled by the line gain and clamped to 16 bits (never
// wrapped). What a buffer played before a Stop or a new position since the
// last mix is mixed too. Whatever changes what a buffer puts out (a Lock of
// its memory, its volume, pan or 3D parameters, the listener's, the line
// gain, its release) first mixes everything up to now, as a
// sound card would have played it by then: what the play cursor passed is
// heard as it was written, and a change is heard from its moment on. Frames
// older than the ring's second are passed over unread (counted as
// consumed).
//
// A 3D buffer's place, from its committed parameters and the listener's:
// in DS3DMODE_NORMAL the source's offset from the listener's position, in
// DS3DMODE_HEADRELATIVE its position itself, taken in the listener's frame
// (x right, y top, z front; the front made square to the top; right = top x
// front, left-handed); DS3DMODE_DISABLE plays it whole on both sides. At a
// distance d past the minimum distance both sides take
// (min / min(d, max))^rolloff, the listener's rolloff factor (DirectSound's
// inverse distance: half the amplitude at twice the minimum distance with
// rolloff 1, nothing further past the maximum distance; a buffer made with
// DSBCAPS_MUTE3DATMAXDISTANCE is silent past it). The distance factor
// scales the buffer's and the listener's distances alike and so leaves the
// ratio as it is. The side away from the source is scaled by 1 - |s|, with
// s the sine of the source's angle off the front-top plane (lateral offset
// over distance); the near side stays whole, so a source straight ahead,
// behind, above or at the listener plays as a centred 2D buffer does.
void mixDirectSound();
// The most recent interleaved stereo samples, oldest first (at most the
// ring's capacity: one second at the primary rate), from the first frame
// any buffer played after the last reset or change of the primary rate.
// The pointer holds until the next call or reset.
const int16_t* sinkSamples(uint32_t* frames);
// Bytes consumed and peak absolute sample of a buffer since its creation
// (bytes as its play cursor passed them up to the last mix; the peak of what
// it put into the mix, after its volume's gain).
uint64_t bufferBytesMixed(IDirectSoundBuffer* buffer);
int32_t bufferPeak(IDirectSoundBuffer* buffer);
}  // namespace test

}  // namespace platform
