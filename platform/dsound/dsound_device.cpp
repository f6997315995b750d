// The DirectSound object: creation, the scripted capabilities, cooperative
// levels, buffer creation with the checks a device makes of the description,
// duplication, and the test interface over the shared table.
#include <new>

#include "platform/clock.h"
#include "platform/dsound/dsound_state.h"
#include "platform/host_backend.h"
#include "platform/platform_backend.h"

namespace platform {

// Our own identities for the interfaces this layer hands out.
const GUID DS3DALG_NO_VIRTUALIZATION{};
const GUID IID_IDirectSound3DBuffer{
    0x44533344, 0x0008, 0x0001, {'D', 'S', '3', 'D', 'B', 'U', 'F', 0}};
const GUID IID_IDirectSound3DListener{
    0x44533344, 0x0008, 0x0002, {'D', 'S', '3', 'D', 'L', 'S', 'N', 0}};

namespace dsound {

namespace {

constexpr uint32_t kDsoundKnownBufferFlags =
    DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE |
    DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
    DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS |
    DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_MUTE3DATMAXDISTANCE;
// The sizes a device accepts for a secondary buffer.
constexpr uint32_t kDsoundMinBufferBytes = 4;
constexpr uint32_t kDsoundMaxBufferBytes = 0x0FFFFFFF;
// The rates a buffer may have.
constexpr uint32_t kDsoundMinRate = 100;
constexpr uint32_t kDsoundMaxRate = 200000;

bool dsoundNullGuid(const GUID* guid) { return !guid || *guid == GUID(); }

}  // namespace

bool startOutput(Shared& s) {
  if (s.outputTried) return !s.outputFailed;
  s.outputTried = true;
  if (platformBackend() != PlatformBackend::kSdl) return true;
  std::string why = "no host backend";
  std::shared_ptr<SoundOutput> output = makeHostSoundOutput();
  if (output && output->open(s.primaryFormat.nSamplesPerSec, &why)) {
    s.output = std::move(output);
    return true;
  }
  if (platformBackendForced()) {
    s.outputFailed = true;
    platformReportOnce("sound output", "ENGINE_PLATFORM=sdl: no audio device (" + why + ")");
    return false;
  }
  platformReportOnce("sound output",
                     "No audio device (" + why + "); the sound is mixed in memory only");
  return true;
}

Shared& shared() {
  static Shared* s = [] {
    auto* made = new Shared();
    made->caps = defaultCaps();
    made->primaryFormat = defaultPrimaryFormat();
    made->committedListener = defaultListener();
    restartSink(*made);
    return made;
  }();
  return *s;
}

int64_t counterNow() {
  int64_t now = 0;
  QueryPerformanceCounter(&now);
  return now;
}

int64_t soundNow(Shared& s) {
  Pace& p = s.pace;
  const SoundOutput* output = s.output.get();
  const uint32_t rate = output ? output->rate() : 0;
  if (rate == 0) {
    p.output = nullptr;
    return p.last = counterNow();
  }
  const uint64_t taken = output->framesTaken();
  if (p.output != output || p.rate != rate || taken < p.takenAtBase) {
    // The first reading of this output, or it was opened again.
    p.base = p.output ? p.last : counterNow();
    p.output = output;
    p.rate = rate;
    p.takenAtBase = taken;
  }
  return p.last = p.base + ticksFor(taken - p.takenAtBase, rate);
}

int64_t ticksFor(uint64_t frames, uint32_t rate) {
  int64_t frequency = 1;
  QueryPerformanceFrequency(&frequency);
  if (frequency <= 0 || rate == 0) return 0;
  const uint64_t f = uint64_t(frequency);
  // ceil(frames * f / rate) without overflow.
  return int64_t(frames / rate * f + (frames % rate * f + rate - 1) / rate);
}

int64_t framesIn(int64_t ticks, uint32_t rate) {
  static const int64_t frequency = [] {
    int64_t f = 1;
    QueryPerformanceFrequency(&f);
    return f > 0 ? f : 1;
  }();
  if (ticks <= 0) return 0;
  return ticks / frequency * rate + ticks % frequency * rate / frequency;
}

DSCAPS defaultCaps() {
  DSCAPS c;
  c.dwSize = kDsCapsSize;
  c.dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT |
              DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY16BIT;
  c.dwMinSecondarySampleRate = kDsoundMinRate;
  c.dwMaxSecondarySampleRate = kDsoundMaxRate;
  c.dwPrimaryBuffers = 1;
  return c;
}

WAVEFORMATEX defaultPrimaryFormat() {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = 44100;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 4;
  f.nAvgBytesPerSec = 44100 * 4;
  return f;
}

DS3DLISTENER defaultListener() {
  DS3DLISTENER l;
  l.dwSize = kDs3DListenerSize;
  return l;
}

DS3DBUFFER default3DBuffer() {
  DS3DBUFFER b;
  b.dwSize = kDs3DBufferSize;
  return b;
}

HRESULT checkFormat(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
  if (f.nChannels == 0 || f.wBitsPerSample == 0) return DSERR_INVALIDPARAM;
  // The mixer takes 16-bit mono and stereo; the capabilities offer nothing else.
  if (f.nChannels > 2 || f.wBitsPerSample != 16) return DSERR_BADFORMAT;
  if (f.nSamplesPerSec < kDsoundMinRate || f.nSamplesPerSec > kDsoundMaxRate) {
    return DSERR_INVALIDPARAM;
  }
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 ||
      f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign) {
    return DSERR_INVALIDPARAM;
  }
  return DS_OK;
}

Buffer* findBuffer(Shared& s, IDirectSoundBuffer* buffer) {
  for (Buffer* b : s.buffers) {
    if (b == buffer) return b;
  }
  return nullptr;
}

Device::Device() {
  listenerPending = listenerCommitted = defaultListener();
  ++shared().live;  // under the lock of the creator
}

Device::~Device() = default;

uint32_t Device::AddRef() {
  Guard g(shared().lock);
  return ++m_refs;
}

uint32_t Device::Release() {
  Shared& s = shared();
  uint32_t left;
  {
    Guard g(s.lock);
    left = --m_refs;
    if (left == 0) --s.live;
  }
  if (left == 0) delete this;
  return left;
}

HRESULT Device::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  if (!desc || desc->dwSize != kDsBufferDescSize) return DSERR_INVALIDPARAM;
  const uint32_t flags = desc->dwFlags;
  if (flags & ~kDsoundKnownBufferFlags) return DSERR_INVALIDPARAM;
  if ((flags & DSBCAPS_LOCHARDWARE) && (flags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
  Shared& s = shared();
  if (flags & DSBCAPS_PRIMARYBUFFER) {
    if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    Guard g(s.lock);
    // One primary buffer a device: asking again answers the same one.
    if (primary) {
      primary->addRefLocked();
    } else {
      primary = new Buffer(this, flags, nullptr, 0);
    }
    *out = primary;
    return DS_OK;
  }
  if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
  const WAVEFORMATEX& format = *desc->lpwfxFormat;
  const HRESULT checked = checkFormat(format);
  if (FAILED(checked)) return checked;
  // 3D buffers are mono and have no pan.
  if ((flags & DSBCAPS_CTRL3D) && (format.nChannels != 1 || (flags & DSBCAPS_CTRLPAN))) {
    return DSERR_INVALIDPARAM;
  }
  const uint32_t requested = desc->dwBufferBytes;
  if (requested < kDsoundMinBufferBytes || requested > kDsoundMaxBufferBytes) {
    return DSERR_INVALIDPARAM;
  }
  // The ring holds whole frames.
  const uint32_t bytes = requested / format.nBlockAlign * format.nBlockAlign;
  Guard g(s.lock);
  try {
    *out = new Buffer(this, flags, &format, bytes);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  return DS_OK;
}

HRESULT Device::GetCaps(DSCAPS* caps) {
  if (!caps || caps->dwSize != kDsCapsSize) return DSERR_INVALIDPARAM;
  Shared& s = shared();
  Guard g(s.lock);
  if (s.capsFailure) return DSERR_GENERIC;
  *caps = s.caps;
  caps->dwSize = kDsCapsSize;
  return DS_OK;
}

HRESULT Device::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) {
  if (!duplicate) return DSERR_INVALIDPARAM;
  *duplicate = nullptr;
  if (!original) return DSERR_INVALIDPARAM;
  Shared& s = shared();
  Guard g(s.lock);
  Buffer* source = findBuffer(s, original);
  if (!source) return DSERR_INVALIDPARAM;
  if (source->isPrimary()) return DSERR_INVALIDCALL;
  *duplicate = new Buffer(this, *source);
  return DS_OK;
}

HRESULT Device::SetCooperativeLevel(HWND window, uint32_t level) {
  if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
  if (!window || !IsWindow(window)) return DSERR_INVALIDPARAM;
  Shared& s = shared();
  Guard g(s.lock);
  for (uint32_t refused : s.refusedLevels) {
    if (refused == level) return DSERR_ALLOCATED;
  }
  m_level = level;
  s.lastLevel = level;
  return DS_OK;
}

}  // namespace dsound

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, void* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  // Only the default device exists.
  if (!s.available || !dsound::dsoundNullGuid(device)) return DSERR_NODRIVER;
  if (!dsound::startOutput(s)) return DSERR_NODRIVER;
  *out = new dsound::Device();
  return DS_OK;
}

namespace test {

void resetDirectSound() {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  s.available = true;
  s.caps = dsound::defaultCaps();
  s.capsFailure = false;
  s.refusedLevels.clear();
  s.loseNextLock = false;
  s.lastLevel = 0;
  s.primaryFormat = dsound::defaultPrimaryFormat();
  s.committedListener = dsound::defaultListener();
  s.listenerCommits = 0;
  s.output.reset();
  s.pace = dsound::Pace();
  s.outputTried = false;
  s.outputFailed = false;
  for (dsound::Buffer* b : s.buffers) {
    b->lost = false;
    b->unmixed.clear();
  }
  dsound::restartSink(s);
}

void useSoundOutput(std::shared_ptr<SoundOutput> output) {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  s.output = std::move(output);
  s.pace = dsound::Pace();
  s.outputTried = true;
  s.outputFailed = false;
  if (s.output) s.output->open(s.primaryFormat.nSamplesPerSec, nullptr);
}

void setDirectSoundAvailable(bool available) {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  s.available = available;
}

void setDirectSoundCaps(const DSCAPS& caps) {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  s.caps = caps;
}

void setDirectSoundCapsFailure(bool fail) {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  s.capsFailure = fail;
}

void refuseCooperativeLevel(uint32_t level, bool refused) {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  auto& levels = s.refusedLevels;
  for (auto it = levels.begin(); it != levels.end();) {
    it = *it == level ? levels.erase(it) : it + 1;
  }
  if (refused) levels.push_back(level);
}

uint32_t directSoundCooperativeLevel() {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  return s.lastLevel;
}

void loseNextSoundBufferLock() {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  s.loseNextLock = true;
}

int liveDirectSoundObjects() {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  return s.live;
}

DS3DLISTENER committedListener() {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  return s.committedListener;
}

int listenerCommits() {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  return s.listenerCommits;
}

WAVEFORMATEX primaryFormat() {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  return s.primaryFormat;
}

}  // namespace test
}  // namespace platform
