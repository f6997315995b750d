// Sound buffers. A secondary buffer's play cursor is not stepped by anyone:
// it is worked out from the sound's time (the clock's, or what the audio
// output has taken) at every call, from the frame and time where it was
// last anchored (Play, Stop, SetCurrentPosition),
// at the buffer's rate, modulo its size; a buffer that does not loop stops at
// its end with the cursor back at 0. Each anchor ends a stretch of playing
// that the sink mixes later. The primary buffer holds no samples here: it
// keeps the output format and the play state, and gives the listener.
#include <algorithm>

#include "platform/dsound/dsound_state.h"

namespace platform {
namespace dsound {

namespace {

// Stretches kept for the sink a buffer; a program that never mixes keeps no
// more than this.
constexpr size_t kDsoundMaxUnmixed = 16;
// Bytes GetFormat fills: the PCM record without its padding.
constexpr uint32_t kDsoundWaveFormatBytes = 18;

}  // namespace

Buffer::Buffer(Device* d, uint32_t f, const WAVEFORMATEX* fmt, uint32_t b)
    : device(d),
      flags(f),
      format(fmt ? *fmt : WAVEFORMATEX()),
      bytes(b),
      frames(fmt ? b / fmt->nBlockAlign : 0),
      samples(std::make_shared<std::vector<int16_t>>((b + 1) / 2)) {
  params3D = committed3D = default3DBuffer();
  Shared& s = shared();
  s.buffers.push_back(this);
  ++s.live;
  device->addRefLocked();
}

Buffer::Buffer(Device* d, const Buffer& original)
    : device(d),
      flags(original.flags),
      format(original.format),
      bytes(original.bytes),
      frames(original.frames),
      samples(original.samples),
      volume(original.volume),
      pan(original.pan),
      params3D(original.params3D),
      committed3D(original.committed3D) {
  Shared& s = shared();
  s.buffers.push_back(this);
  ++s.live;
  device->addRefLocked();
}

Buffer::~Buffer() { device->Release(); }

uint32_t Buffer::AddRef() {
  Guard g(shared().lock);
  return ++m_refs;
}

uint32_t Buffer::Release() {
  Shared& s = shared();
  uint32_t left;
  {
    Guard g(s.lock);
    left = --m_refs;
    if (left == 0) {
      // What it played until now was heard.
      if (!isPrimary() && unheard()) mixUpToNow(s);
      s.buffers.erase(std::find(s.buffers.begin(), s.buffers.end(), this));
      if (device->primary == this) device->primary = nullptr;
      --s.live;
    }
  }
  if (left == 0) delete this;
  return left;
}

uint32_t Buffer::frameAt(int64_t now, bool* stillPlaying) const {
  *stillPlaying = playing;
  if (!playing || frames == 0) return anchorFrame;
  const int64_t at = anchorFrame + framesIn(now - anchorTicks, format.nSamplesPerSec);
  if (looping) return uint32_t(at % frames);
  if (at < frames) return uint32_t(at);
  *stillPlaying = false;
  return 0;
}

uint32_t Buffer::cursorsAt(int64_t now, uint32_t* write) const {
  bool still = false;
  const uint32_t block = format.nBlockAlign;
  const uint32_t at = frameAt(now, &still) * block;
  // A fixed lead of whole frames, less than the ring; at rest the write
  // cursor is the play cursor.
  const uint32_t lead =
      std::min(format.nSamplesPerSec * kDsWriteLeadMilliseconds / 1000, frames - 1) * block;
  *write = still ? (at + lead) % bytes : at;
  return at;
}

void Buffer::settle(int64_t now) {
  bool still = false;
  const uint32_t at = frameAt(now, &still);
  if (playing && !isPrimary()) {
    if (unmixed.size() >= kDsoundMaxUnmixed) unmixed.erase(unmixed.begin());
    unmixed.push_back(Stretch{anchorTicks, now, anchorFrame, looping, anchorCounted});
  }
  anchorFrame = at;
  anchorTicks = now;
  anchorCounted = 0;
  playing = still;
}

HRESULT Buffer::QueryInterface(const GUID& iid, void** out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  Guard g(shared().lock);
  if (!(flags & DSBCAPS_CTRL3D)) return DSERR_NOINTERFACE;
  if (iid == IID_IDirectSound3DBuffer && !isPrimary()) {
    if (iface3D) {
      iface3D->addRefLocked();
    } else {
      iface3D = new Buffer3D(this);
    }
    *out = static_cast<IDirectSound3DBuffer*>(iface3D);
    return DS_OK;
  }
  if (iid == IID_IDirectSound3DListener && isPrimary()) {
    if (device->listener) {
      device->listener->addRefLocked();
    } else {
      device->listener = new Listener(this);
    }
    *out = static_cast<IDirectSound3DListener*>(device->listener);
    return DS_OK;
  }
  return DSERR_NOINTERFACE;
}

HRESULT Buffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  Guard g(shared().lock);
  if (isPrimary()) return DSERR_INVALIDCALL;
  uint32_t ahead = 0;
  const uint32_t at = cursorsAt(soundNow(shared()), &ahead);
  if (play) *play = at;
  if (write) *write = ahead;
  return DS_OK;
}

HRESULT Buffer::GetFormat(WAVEFORMATEX* out, uint32_t size, uint32_t* written) {
  if (!out && !written) return DSERR_INVALIDPARAM;
  if (out && size < kDsoundWaveFormatBytes) return DSERR_INVALIDPARAM;
  Shared& s = shared();
  Guard g(s.lock);
  if (out) *out = isPrimary() ? s.primaryFormat : format;
  if (written) *written = kDsoundWaveFormatBytes;
  return DS_OK;
}

HRESULT Buffer::GetStatus(uint32_t* status) {
  if (!status) return DSERR_INVALIDPARAM;
  Guard g(shared().lock);
  bool still = false;
  frameAt(soundNow(shared()), &still);
  *status = 0;
  if (lost) *status |= DSBSTATUS_BUFFERLOST;
  if (still) *status |= DSBSTATUS_PLAYING | (looping ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

HRESULT Buffer::GetVolume(int32_t* out) {
  if (!out) return DSERR_INVALIDPARAM;
  Guard g(shared().lock);
  if (!(flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  *out = volume;
  return DS_OK;
}

HRESULT Buffer::SetVolume(int32_t value) {
  Shared& s = shared();
  Guard g(s.lock);
  if (!(flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (value < DSBVOLUME_MIN || value > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  if (unheard() && value != volume) mixUpToNow(s);
  volume = value;
  return DS_OK;
}

HRESULT Buffer::GetPan(int32_t* out) {
  if (!out) return DSERR_INVALIDPARAM;
  Guard g(shared().lock);
  if (!(flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  *out = pan;
  return DS_OK;
}

HRESULT Buffer::SetPan(int32_t value) {
  Shared& s = shared();
  Guard g(s.lock);
  if (!(flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (value < DSBPAN_LEFT || value > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  if (unheard() && value != pan) mixUpToNow(s);
  pan = value;
  return DS_OK;
}

HRESULT Buffer::Lock(uint32_t offset, uint32_t count, void** first, uint32_t* firstBytes,
                     void** second, uint32_t* secondBytes, uint32_t lockFlags) {
  if (!first || !firstBytes) return DSERR_INVALIDPARAM;
  *first = nullptr;
  *firstBytes = 0;
  if (second) *second = nullptr;
  if (secondBytes) *secondBytes = 0;
  if (lockFlags & ~(DSBLOCK_FROMWRITECURSOR | DSBLOCK_ENTIREBUFFER)) return DSERR_INVALIDPARAM;
  Shared& s = shared();
  Guard g(s.lock);
  if (isPrimary()) return DSERR_INVALIDCALL;
  const int64_t now = soundNow(shared());
  if (s.loseNextLock) {
    s.loseNextLock = false;
    settle(now);
    playing = false;
    lost = true;
  }
  if (lost) return DSERR_BUFFERLOST;
  if (lockFlags & DSBLOCK_FROMWRITECURSOR) cursorsAt(now, &offset);
  if (lockFlags & DSBLOCK_ENTIREBUFFER) count = bytes;
  if (offset >= bytes || count == 0 || count > bytes) return DSERR_INVALIDPARAM;
  // What the play cursor passed was heard before the caller writes there.
  if (unheard()) mixUpToNow(s);
  const uint32_t head = std::min(count, bytes - offset);
  const uint32_t tail = count - head;
  if (tail && (!second || !secondBytes)) return DSERR_INVALIDPARAM;
  // The samples are 16-bit; callers see their bytes.
  uint8_t* base = reinterpret_cast<uint8_t*>(samples->data());
  *first = base + offset;
  *firstBytes = head;
  if (tail) {
    *second = base;
    *secondBytes = tail;
  }
  locks.push_back(Locked{*first, head, tail ? base : nullptr, tail});
  return DS_OK;
}

HRESULT Buffer::Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) {
  Guard g(shared().lock);
  if (isPrimary()) return DSERR_INVALIDCALL;
  // The regions of an earlier Lock, or less of them: callers pass back what
  // they wrote.
  for (auto it = locks.begin(); it != locks.end(); ++it) {
    if (it->first != first || firstBytes > it->firstBytes) continue;
    if (second ? second != it->second || secondBytes > it->secondBytes : secondBytes != 0) {
      continue;
    }
    locks.erase(it);
    return DS_OK;
  }
  return DSERR_INVALIDPARAM;
}

HRESULT Buffer::Play(uint32_t reserved, uint32_t priority, uint32_t playFlags) {
  // The priority only orders voices of deferred-location buffers, which this
  // device does not have; it is ignored.
  if (reserved != 0 || (playFlags & ~DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
  Guard g(shared().lock);
  if (lost) return DSERR_BUFFERLOST;
  if (isPrimary()) {
    // The primary buffer only ever plays looping.
    if (!(playFlags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
    playing = looping = true;
    return DS_OK;
  }
  settle(soundNow(shared()));
  playing = true;
  looping = (playFlags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(uint32_t position) {
  Guard g(shared().lock);
  if (isPrimary()) return DSERR_INVALIDCALL;
  if (position >= bytes) return DSERR_INVALIDPARAM;
  settle(soundNow(shared()));
  anchorFrame = position / format.nBlockAlign;
  return DS_OK;
}

HRESULT Buffer::SetFormat(const WAVEFORMATEX* in) {
  Shared& s = shared();
  Guard g(s.lock);
  if (!isPrimary()) return DSERR_INVALIDCALL;
  if (!in) return DSERR_INVALIDPARAM;
  if (device->level() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  const HRESULT checked = checkFormat(*in);
  if (FAILED(checked)) return checked;
  const bool newRate = in->nSamplesPerSec != s.primaryFormat.nSamplesPerSec;
  s.primaryFormat = *in;
  s.primaryFormat.cbSize = 0;
  if (newRate) restartSink(s);
  return DS_OK;
}

HRESULT Buffer::Stop() {
  Guard g(shared().lock);
  if (!isPrimary()) settle(soundNow(shared()));
  playing = false;
  return DS_OK;
}

HRESULT Buffer::Restore() {
  // The samples stay as they were; the engine writes them again anyway.
  Guard g(shared().lock);
  lost = false;
  return DS_OK;
}

}  // namespace dsound
}  // namespace platform
