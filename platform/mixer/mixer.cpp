// The in-memory mixer behind the calls of mixer.h: one device, one wave-out
// line, its three controls, the open handles and the notifications.
#include "platform/mixer/mixer.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// A wave-out handle is the address of one of these. The host's map owns the object, and a handle
// is checked by looking its address up there.
struct WaveOutObject {
  uint32_t device = 0;
};
struct MixerObject {
  // Null for a mixer opened with CALLBACK_NULL; mixerCollect then skips it.
  HWND callbackWindow = nullptr;
};

namespace {

constexpr int kMixerLineChannels = 2;
constexpr uint32_t kMixerSelectItems = 2;
constexpr uint32_t kMixerLineId = 0x00010000;
constexpr uint32_t kMixerVolumeMaximum = 65535;

struct MixerControlShape {
  uint32_t id;
  uint32_t type;
  uint32_t flags;
  uint32_t items;
  const char* shortName;
  const char* name;
  int32_t minimum;
  int32_t maximum;
  uint32_t steps;
};

// The initialisers are positional and must follow the field order of MixerControlShape. The order
// of the entries is also the order in which MIXER_GETLINECONTROLSF_ALL returns them. The fader has
// 65536 steps because 0 to 65535 includes both ends.
const MixerControlShape kMixerControls[] = {
    {test::kMixerVolumeControlId, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, "Volume", "Wave Volume",
     0, int32_t(kMixerVolumeMaximum), kMixerVolumeMaximum + 1},
    {test::kMixerMuteControlId, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, 0,
     "Mute", "Wave Mute", 0, 1, 0},
    {test::kMixerSelectControlId, MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT,
     MIXERCONTROL_CONTROLF_MULTIPLE, kMixerSelectItems, "Select", "Wave Select", 0, 1, 0},
};
constexpr uint32_t kMixerControlCount = sizeof(kMixerControls) / sizeof(kMixerControls[0]);

// The state behind the mixer calls, guarded by `lock`. The mutex is not recursive: the helpers
// that take a MixerHost& expect the caller to hold it and must not lock it again.
struct MixerHost {
  std::mutex lock;
  bool present = true;
  bool volumeDisabled = false;
  uint32_t volume[kMixerLineChannels] = {kMixerVolumeMaximum, kMixerVolumeMaximum};
  bool muted = false;
  bool selected[kMixerLineChannels][kMixerSelectItems] = {{true, true}, {true, true}};
  // Keyed by the object's own address, so a handle from a caller can be tested without being
  // dereferenced. Erasing an entry destroys the object.
  std::map<WaveOutObject*, std::unique_ptr<WaveOutObject>> waves;
  std::map<MixerObject*, std::unique_ptr<MixerObject>> mixers;
};

MixerHost& mixerHost() {
  // Never destroyed: the sound system's mixer object closes its handle from
  // the application's destructor at process exit.
  static MixerHost* host = new MixerHost();
  return *host;
}

// What a change leaves to do once the host's lock is released: the posts to
// the callback windows and the sink's gain.
struct MixerChange {
  std::vector<std::pair<HWND, MixerObject*>> windows;
  uint32_t controlId = 0;
  bool gainChanged = false;
  float gain = 1.0f;
};

// Runs under the lock and copies what mixerDeliver needs, so that the delivery no longer touches
// the host. Handles without a window get no post, and a change of the select control leaves the
// gain alone.
void mixerCollect(MixerHost& h, uint32_t controlId, MixerChange& change) {
  change.controlId = controlId;
  for (const auto& m : h.mixers) {
    if (m.second->callbackWindow) change.windows.emplace_back(m.second->callbackWindow, m.first);
  }
  if (controlId == test::kMixerVolumeControlId || controlId == test::kMixerMuteControlId) {
    change.gainChanged = true;
    // Mute wins over the fader. Otherwise the gain is channel 0's volume as a fraction of the
    // maximum: 65535 gives 1.0 and 32768 about 0.5.
    change.gain = h.muted ? 0.0f : float(h.volume[0]) / float(kMixerVolumeMaximum);
  }
}

// Call this after the host's lock is released, so that neither the window code nor the sound sink
// is entered while it is held.
void mixerDeliver(const MixerChange& change) {
  for (const auto& w : change.windows) {
    PostMessageA(w.first, MM_MIXM_CONTROL_CHANGE, WPARAM(reinterpret_cast<uintptr_t>(w.second)),
                 LPARAM(change.controlId));
  }
  if (change.gainChanged) setSoundSinkLineGain(change.gain);
}

// The device an object names: MMSYSERR_NOERROR when it names the one mixer.
MMRESULT mixerResolve(MixerHost& h, HMIXEROBJ object, uint32_t flags) {
  // The top four bits of the flags say how to read `object`: as a mixer handle, a wave-out handle
  // or a device id. The low bits hold the query and are left to the caller.
  switch (flags & MIXER_OBJECTF_TYPEMASK) {
    case MIXER_OBJECTF_HMIXER:
      if (!h.mixers.count(static_cast<MixerObject*>(object))) return MMSYSERR_INVALHANDLE;
      break;
    case MIXER_OBJECTF_HWAVEOUT:
      if (!h.waves.count(static_cast<WaveOutObject*>(object))) return MMSYSERR_INVALHANDLE;
      break;
    case MIXER_OBJECTF_MIXER:
      // Here the pointer's value is itself the device id, and 0 is the one id accepted.
      if (reinterpret_cast<uintptr_t>(object) != 0 || !h.present) return MMSYSERR_BADDEVICEID;
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  // A handle opened earlier stays in its map when the device is taken away, so a known handle can
  // still end in MMSYSERR_NODRIVER.
  return h.present ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER;
}

const MixerControlShape* mixerControlById(uint32_t id) {
  for (const MixerControlShape& c : kMixerControls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Returns the first match, which is enough because the three controls have different types.
const MixerControlShape* mixerControlByType(uint32_t type) {
  for (const MixerControlShape& c : kMixerControls) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

// strncpy writes no terminator when the text fills the space, so the last byte is set by hand.
// Longer names are cut to size - 1 characters.
void mixerCopyName(char* target, size_t size, const char* text) {
  std::strncpy(target, text, size - 1);
  target[size - 1] = '\0';
}

void mixerDescribe(const MixerHost& h, const MixerControlShape& c, MIXERCONTROLA& out) {
  out = MIXERCONTROLA();
  out.cbStruct = sizeof(MIXERCONTROLA);
  out.dwControlID = c.id;
  out.dwControlType = c.type;
  out.fdwControl = c.flags;
  // The disabled flag is live state, not part of the constant table, so it is added on each query.
  if (c.id == test::kMixerVolumeControlId && h.volumeDisabled) {
    out.fdwControl |= MIXERCONTROL_CONTROLF_DISABLED;
  }
  out.cMultipleItems = c.items;
  mixerCopyName(out.szShortName, sizeof(out.szShortName), c.shortName);
  mixerCopyName(out.szName, sizeof(out.szName), c.name);
  out.Bounds.lMinimum = c.minimum;
  out.Bounds.lMaximum = c.maximum;
  out.Metrics.cSteps = c.steps;
}

// The checks shared by reading and writing values: the control, the value
// size and the channel and item counts of the array.
MMRESULT mixerCheckDetails(const MIXERCONTROLDETAILS* d, const MixerControlShape** control) {
  // The null test comes first, so callers may use `details` freely once this has succeeded.
  // `control` is set on success alone.
  if (!d || d->cbStruct != sizeof(MIXERCONTROLDETAILS)) return MMSYSERR_INVALPARAM;
  const MixerControlShape* c = mixerControlById(d->dwControlID);
  if (!c) return MIXERR_INVALCONTROL;
  if (d->cbDetails != sizeof(uint32_t) || !d->paDetails) return MMSYSERR_INVALPARAM;
  const bool uniform = (c->flags & MIXERCONTROL_CONTROLF_UNIFORM) != 0;
  // One channel is accepted for every control, two only for a control that is not uniform. This
  // keeps the channel index within the host's arrays in mixerRead and mixerWrite.
  if (d->cChannels != 1 && (uniform || d->cChannels != uint32_t(kMixerLineChannels))) {
    return MMSYSERR_INVALPARAM;
  }
  const bool multiple = (c->flags & MIXERCONTROL_CONTROLF_MULTIPLE) != 0;
  // The select control needs exactly 2 items and the others 0. A count of 0 still means one value
  // per channel, which callers turn into 1 before indexing.
  if (d->cMultipleItems != (multiple ? c->items : 0)) return MMSYSERR_INVALPARAM;
  *control = c;
  return MMSYSERR_NOERROR;
}

// The arguments must have passed mixerCheckDetails, as nothing is range-checked here. An id that
// is neither volume nor mute is taken to be the select control.
uint32_t mixerRead(const MixerHost& h, uint32_t id, int channel, uint32_t item) {
  if (id == test::kMixerVolumeControlId) return h.volume[channel];
  if (id == test::kMixerMuteControlId) return h.muted ? 1 : 0;
  return h.selected[channel][item] ? 1 : 0;
}

// Volume is stored as given, so the caller has to check its range first. For the switches, any
// value other than 0 means on.
void mixerWrite(MixerHost& h, uint32_t id, int channel, uint32_t item, uint32_t value) {
  if (id == test::kMixerVolumeControlId) {
    h.volume[channel] = value;
  } else if (id == test::kMixerMuteControlId) {
    h.muted = value != 0;
  } else {
    h.selected[channel][item] = value != 0;
  }
}

}  // namespace

uint32_t mixerGetNumDevs() {
  std::lock_guard<std::mutex> g(mixerHost().lock);
  return mixerHost().present ? 1 : 0;
}

MMRESULT waveOutOpen(HWAVEOUT* out, uint32_t device, const WAVEFORMATEX* format,
                     DWORD_PTR callback, DWORD_PTR instance, uint32_t flags) {
  // Once this check has passed, *out is cleared before the others, so a later failure leaves the
  // caller with a null handle.
  if (!out || !format) return MMSYSERR_INVALPARAM;
  *out = nullptr;
  MixerHost& h = mixerHost();
  std::lock_guard<std::mutex> g(h.lock);
  if (!h.present) return MMSYSERR_NODRIVER;
  if (device != WAVE_MAPPER && device != 0) return MMSYSERR_BADDEVICEID;
  if (flags != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
  const WAVEFORMATEX& f = *format;
  const bool pcm = f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
                   (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
                   f.nSamplesPerSec >= 100 && f.nSamplesPerSec <= 200000;
  // The derived fields must agree with the basic ones. For 16-bit stereo at 44100 Hz, the block is
  // 2 * 16 / 8 = 4 bytes and the rate 44100 * 4 = 176400 bytes per second.
  if (!pcm || f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 ||
      f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign) {
    return WAVERR_BADFORMAT;
  }
  auto wave = std::make_unique<WaveOutObject>();
  *out = wave.get();
  // std::move is only a cast, so get() still returns the address for the key before the map entry
  // takes ownership.
  h.waves[wave.get()] = std::move(wave);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT wave) {
  MixerHost& h = mixerHost();
  std::lock_guard<std::mutex> g(h.lock);
  // erase returns how many entries it removed, so a null, unknown or already closed handle gives
  // MMSYSERR_INVALHANDLE. The device need not be present to close.
  return h.waves.erase(wave) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT mixerGetID(HMIXEROBJ object, uint32_t* mixerId, uint32_t flags) {
  if (!mixerId) return MMSYSERR_INVALPARAM;
  MixerHost& h = mixerHost();
  std::lock_guard<std::mutex> g(h.lock);
  const MMRESULT result = mixerResolve(h, object, flags);
  // The one mixer has id 0, whichever kind of object led to it. On failure *mixerId is left as it
  // was.
  if (result == MMSYSERR_NOERROR) *mixerId = 0;
  return result;
}

MMRESULT mixerOpen(HMIXER* out, uint32_t mixerId, DWORD_PTR callback, DWORD_PTR instance,
                   uint32_t flags) {
  if (!out) return MMSYSERR_INVALPARAM;
  *out = nullptr;
  HWND window = nullptr;
  if (flags == CALLBACK_WINDOW) {
    window = reinterpret_cast<HWND>(callback);
    // The window is checked before the host's lock is taken, which keeps the window code outside
    // it.
    if (!IsWindow(window)) return MMSYSERR_INVALPARAM;
  } else if (flags != CALLBACK_NULL) {
    return MMSYSERR_INVALFLAG;
  }
  MixerHost& h = mixerHost();
  std::lock_guard<std::mutex> g(h.lock);
  // With the device gone, id 0 names nothing, so this reports a bad id where waveOutOpen reports a
  // missing driver.
  if (!h.present || mixerId != 0) return MMSYSERR_BADDEVICEID;
  auto mixer = std::make_unique<MixerObject>();
  mixer->callbackWindow = window;
  *out = mixer.get();
  h.mixers[mixer.get()] = std::move(mixer);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
  MixerHost& h = mixerHost();
  std::lock_guard<std::mutex> g(h.lock);
  // Removing the entry also ends the notifications, since mixerCollect walks this map.
  return h.mixers.erase(mixer) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ object, MIXERLINEA* line, uint32_t flags) {
  if (!line || line->cbStruct != sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  MixerHost& h = mixerHost();
  std::lock_guard<std::mutex> g(h.lock);
  const MMRESULT result = mixerResolve(h, object, flags);
  if (result != MMSYSERR_NOERROR) return result;
  switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_LINEID:
      // The struct is both question and answer: the query reads its key field here, before the
      // whole struct is overwritten below.
      if (line->dwLineID != kMixerLineId) return MIXERR_INVALLINE;
      break;
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      if (line->dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) return MIXERR_INVALLINE;
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  // The reset would wipe dwUser, so the caller's value is kept aside and put back.
  const DWORD_PTR user = line->dwUser;
  *line = MIXERLINEA();
  line->cbStruct = sizeof(MIXERLINEA);
  line->dwLineID = kMixerLineId;
  line->fdwLine = MIXERLINE_LINEF_ACTIVE | MIXERLINE_LINEF_SOURCE;
  line->dwUser = user;
  line->dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
  line->cChannels = kMixerLineChannels;
  // A caller needs this number for MIXER_GETLINECONTROLSF_ALL, which refuses any other array
  // length.
  line->cControls = kMixerControlCount;
  mixerCopyName(line->szShortName, sizeof(line->szShortName), "Wave");
  mixerCopyName(line->szName, sizeof(line->szName), "Wave");
  line->Target.dwType = MIXERLINE_TARGETTYPE_WAVEOUT;
  mixerCopyName(line->Target.szPname, sizeof(line->Target.szPname), "Software Wave Out");
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ object, MIXERLINECONTROLSA* controls, uint32_t flags) {
  // cbmxctrl is the size of one array element. It must match, because the results are written by
  // indexing pamxctrl as MIXERCONTROLA.
  if (!controls || controls->cbStruct != sizeof(MIXERLINECONTROLSA) ||
      controls->cbmxctrl != sizeof(MIXERCONTROLA) || !controls->pamxctrl) {
    return MMSYSERR_INVALPARAM;
  }
  MixerHost& h = mixerHost();
  std::lock_guard<std::mutex> g(h.lock);
  const MMRESULT result = mixerResolve(h, object, flags);
  if (result != MMSYSERR_NOERROR) return result;
  const MixerControlShape* one = nullptr;
  switch (flags & MIXER_GETLINECONTROLSF_QUERYMASK) {
    case MIXER_GETLINECONTROLSF_ALL:
      if (controls->dwLineID != kMixerLineId) return MIXERR_INVALLINE;
      // The count must be exact, neither larger nor smaller, and the loop below relies on it to
      // stay inside the caller's array.
      if (controls->cControls != kMixerControlCount) return MMSYSERR_INVALPARAM;
      for (uint32_t i = 0; i < kMixerControlCount; ++i) {
        mixerDescribe(h, kMixerControls[i], controls->pamxctrl[i]);
      }
      return MMSYSERR_NOERROR;
    case MIXER_GETLINECONTROLSF_ONEBYID:
      // An id names a control without its line, so dwLineID is not checked here but filled in on
      // success.
      one = mixerControlById(controls->dwControlID);
      break;
    case MIXER_GETLINECONTROLSF_ONEBYTYPE:
      if (controls->dwLineID != kMixerLineId) return MIXERR_INVALLINE;
      one = mixerControlByType(controls->dwControlType);
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  if (controls->cControls != 1) return MMSYSERR_INVALPARAM;
  // This catches both lookups, by id and by type, when they find nothing.
  if (!one) return MIXERR_INVALCONTROL;
  controls->dwLineID = kMixerLineId;
  mixerDescribe(h, *one, controls->pamxctrl[0]);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, MIXERCONTROLDETAILS* details,
                                 uint32_t flags) {
  MixerHost& h = mixerHost();
  std::lock_guard<std::mutex> g(h.lock);
  const MMRESULT result = mixerResolve(h, object, flags);
  if (result != MMSYSERR_NOERROR) return result;
  const uint32_t query = flags & MIXER_GETCONTROLDETAILSF_QUERYMASK;
  if (query == MIXER_GETCONTROLDETAILSF_LISTTEXT) return MMSYSERR_NOTSUPPORTED;
  if (query != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  const MixerControlShape* c = nullptr;
  const MMRESULT checked = mixerCheckDetails(details, &c);
  if (checked != MMSYSERR_NOERROR) return checked;
  const uint32_t items = details->cMultipleItems ? details->cMultipleItems : 1;
  uint32_t* values = static_cast<uint32_t*>(details->paDetails);
  // With one channel asked for, just channel 0 is read, even where the two differ.
  for (uint32_t ch = 0; ch < details->cChannels; ++ch) {
    for (uint32_t item = 0; item < items; ++item) {
      // For the select control with two channels, channel 1's first item is at 1 * 2 + 0 = 2, so
      // the caller's array needs four values.
      values[ch * items + item] = mixerRead(h, c->id, int(ch), item);
    }
  }
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ object, const MIXERCONTROLDETAILS* details,
                                uint32_t flags) {
  // Declared outside the block so that it outlives the lock. Each early return inside the block
  // leaves before anything is written or posted.
  MixerChange change;
  {
    MixerHost& h = mixerHost();
    std::lock_guard<std::mutex> g(h.lock);
    const MMRESULT result = mixerResolve(h, object, flags);
    if (result != MMSYSERR_NOERROR) return result;
    const uint32_t query = flags & MIXER_SETCONTROLDETAILSF_QUERYMASK;
    if (query == MIXER_SETCONTROLDETAILSF_CUSTOM) return MMSYSERR_NOTSUPPORTED;
    if (query != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    const MixerControlShape* c = nullptr;
    const MMRESULT checked = mixerCheckDetails(details, &c);
    if (checked != MMSYSERR_NOERROR) return checked;
    if (c->id == test::kMixerVolumeControlId && h.volumeDisabled) return MMSYSERR_NOTSUPPORTED;
    const uint32_t items = details->cMultipleItems ? details->cMultipleItems : 1;
    const uint32_t count = details->cChannels * items;
    const uint32_t* values = static_cast<const uint32_t*>(details->paDetails);
    if (c->id == test::kMixerVolumeControlId) {
      // Every value is checked before the first write, so a refused call does not leave one
      // channel changed and the other not.
      for (uint32_t i = 0; i < count; ++i) {
        if (values[i] > kMixerVolumeMaximum) return MIXERR_INVALVALUE;
      }
    }
    // One channel given for a control of several: every channel takes it.
    const bool spread = details->cChannels == 1 && !(c->flags & MIXERCONTROL_CONTROLF_UNIFORM);
    const int channels = spread ? kMixerLineChannels : int(details->cChannels);
    for (int ch = 0; ch < channels; ++ch) {
      // When spreading, the source stays at channel 0 while the target moves: a single 30000 sets
      // both faders, and items {1, 0} set both channels to on, off.
      const uint32_t from = spread ? 0 : uint32_t(ch);
      for (uint32_t item = 0; item < items; ++item) {
        mixerWrite(h, c->id, ch, item, values[from * items + item]);
      }
    }
    mixerCollect(h, c->id, change);
  }
  // Runs even when the new values equal the old ones, so a write that changes nothing still posts.
  mixerDeliver(change);
  return MMSYSERR_NOERROR;
}

namespace test {

void resetMixer() {
  {
    MixerHost& h = mixerHost();
    std::lock_guard<std::mutex> g(h.lock);
    h.present = true;
    h.volumeDisabled = false;
    for (int ch = 0; ch < kMixerLineChannels; ++ch) {
      h.volume[ch] = kMixerVolumeMaximum;
      for (bool& s : h.selected[ch]) s = true;
    }
    h.muted = false;
    // Clearing the maps destroys the objects, so handles held by a test become invalid and closing
    // them fails. No notification is posted.
    h.waves.clear();
    h.mixers.clear();
  }
  // The sink keeps its own copy of the gain, so it is reset too, after the lock is released.
  setSoundSinkLineGain(1.0f);
}

void setMixerDevicesPresent(bool present) {
  std::lock_guard<std::mutex> g(mixerHost().lock);
  // Open handles stay in their maps and work again once the device is back.
  mixerHost().present = present;
}

void setMixerVolumeDisabled(bool disabled) {
  std::lock_guard<std::mutex> g(mixerHost().lock);
  mixerHost().volumeDisabled = disabled;
}

void setMixerLineVolume(uint32_t left, uint32_t right) {
  MixerChange change;
  {
    MixerHost& h = mixerHost();
    std::lock_guard<std::mutex> g(h.lock);
    // Values above the maximum are clamped here, where mixerSetControlDetails refuses them: 70000
    // becomes 65535. The disabled flag does not stop this change.
    h.volume[0] = left > kMixerVolumeMaximum ? kMixerVolumeMaximum : left;
    h.volume[1] = right > kMixerVolumeMaximum ? kMixerVolumeMaximum : right;
    mixerCollect(h, kMixerVolumeControlId, change);
  }
  mixerDeliver(change);
}

void setMixerLineMuted(bool muted) {
  MixerChange change;
  {
    MixerHost& h = mixerHost();
    std::lock_guard<std::mutex> g(h.lock);
    h.muted = muted;
    // Collected under the same lock as the write, so the gain belongs to the state just set.
    // Unmuting brings back the gain of the stored volume.
    mixerCollect(h, kMixerMuteControlId, change);
  }
  mixerDeliver(change);
}

uint32_t mixerLineVolume(int channel) {
  std::lock_guard<std::mutex> g(mixerHost().lock);
  // A channel outside 0 and 1 gives 0, the same answer as a fader at the bottom.
  return channel >= 0 && channel < kMixerLineChannels ? mixerHost().volume[channel] : 0;
}

bool mixerLineMuted() {
  std::lock_guard<std::mutex> g(mixerHost().lock);
  return mixerHost().muted;
}

namespace {
// Stops at the first item that differs from `on`. With one item on and another off, it returns
// false for both values of `on`.
bool mixerAllSelected(bool on) {
  std::lock_guard<std::mutex> g(mixerHost().lock);
  for (const auto& channel : mixerHost().selected) {
    for (bool s : channel) {
      if (s != on) return false;
    }
  }
  return true;
}
}  // namespace

bool mixerLineSelected() { return mixerAllSelected(true); }
bool mixerLineDeselected() { return mixerAllSelected(false); }

int openMixerHandles() {
  std::lock_guard<std::mutex> g(mixerHost().lock);
  return int(mixerHost().mixers.size());
}

int openWaveOutHandles() {
  std::lock_guard<std::mutex> g(mixerHost().lock);
  return int(mixerHost().waves.size());
}

}  // namespace test

}  // namespace platform
