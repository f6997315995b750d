// The wave-out volume: finding the control through the mixer of the default
// wave-out device, reading and writing it, muting and selecting the line,
// and the hidden window that turns the mixer's notifications into calls of
// the change callback.
#include "sound/volume_out_wave.h"

#include <cmath>
#include <vector>

namespace {

// The one object the notification window reports to.
CVolumeOutWave* volumeCurrent = nullptr;

// Bounds on what the system reports before arrays are sized from it.
constexpr uint32_t kVolumeMaxChannels = 32;
constexpr uint32_t kVolumeMaxControls = 256;
// Together with the channel bound this limits the largest array of `setEnabled` to 32 x 256 = 8192
// values.
constexpr uint32_t kVolumeMaxItems = 256;

}  // namespace

// The bounds are widened to 64 bits so that their difference cannot overflow. An empty range gives
// 0 instead of a division by zero; with bounds 0 and 200, a value of 50 gives 0.25.
float volumeFactor(IVolume& volume) {
  const int64_t minimum = volume.minimum();
  const int64_t maximum = volume.maximum();
  if (maximum <= minimum) return 0.0f;
  return float(double(volume.value() - minimum) / double(maximum - minimum));
}

// The inverse of `volumeFactor`, rounding down within the range: with bounds 0 and 65535, a factor
// of 0.5 gives 32767. A factor outside 0..1 is dropped, not clamped, unless truncation brings it
// back to a bound.
void setVolumeFactor(IVolume& volume, float factor) {
  const int64_t minimum = volume.minimum();
  const int64_t maximum = volume.maximum();
  if (maximum <= minimum || !std::isfinite(factor)) return;
  const double value = double(minimum) + std::trunc(double(factor) * double(maximum - minimum));
  // Outside the range setValue would ignore it; the check keeps the
  // conversion defined.
  if (value < double(minimum) || value > double(maximum)) return;
  volume.setValue(int32_t(value));
}

CVolumeOutWave::CVolumeOutWave() {
  if (!openMixer()) return;
  volumeCurrent = this;
  // This fails only when the wave-out line itself is not found. A line without a usable volume
  // control keeps the mixer open, with `m_available` false.
  if (!findVolumeControl()) {
    closeMixer();
    volumeCurrent = nullptr;
  }
}

CVolumeOutWave::~CVolumeOutWave() {
  if (m_opened) closeMixer();
  // A later object may have taken over the notifications, so the pointer is cleared only if it
  // still names this one.
  if (volumeCurrent == this) volumeCurrent = nullptr;
}

CVolumeOutWave* CVolumeOutWave::current() { return volumeCurrent; }

bool CVolumeOutWave::openMixer() {
  using namespace platform;
  if (mixerGetNumDevs() == 0) return false;
  WAVEFORMATEX format;
  // Plain 16-bit mono: a block is 1 x 16 / 8 = 2 bytes, and 22050 blocks a second make 44100
  // bytes. The device is opened only to learn which mixer belongs to it, and nothing is played.
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 22050;
  format.nAvgBytesPerSec = 44100;
  format.nBlockAlign = 2;
  format.wBitsPerSample = 16;
  HWAVEOUT wave = nullptr;
  if (waveOutOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    return false;
  }
  uint32_t id = 0;
  const MMRESULT found = mixerGetID(wave, &id, MIXER_OBJECTF_HWAVEOUT);
  // Closed before the result is checked, so the handle is given back on failure as well.
  waveOutClose(wave);
  if (found != MMSYSERR_NOERROR) return false;
  m_mixerId = id;

  // A class left registered by an earlier object serves again: only the
  // window's creation decides.
  WNDCLASSA wc;
  wc.lpfnWndProc = &CVolumeOutWave::notificationProcedure;
  wc.lpszClassName = "Wave Output Volume Msg Wnd Class";
  RegisterClassA(&wc);
  m_window = CreateWindowExA(0, "Wave Output Volume Msg Wnd Class", "Wave Output Volume Msg Wnd",
                             WS_POPUP | WS_DISABLED, 0, 0, 0, 0);
  if (!m_window) return false;
  ShowWindow(m_window, SW_HIDE);
  // The window has to exist first, because `CALLBACK_WINDOW` makes the mixer send its change
  // messages there. They are handled only while the thread that created the window dispatches
  // messages. If the mixer cannot be opened, the window goes too.
  if (mixerOpen(&m_mixer, m_mixerId, DWORD_PTR(reinterpret_cast<uintptr_t>(m_window)), 0,
                CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
    m_mixer = nullptr;
    DestroyWindow(m_window);
    m_window = nullptr;
    return false;
  }
  m_opened = true;
  return true;
}

bool CVolumeOutWave::findVolumeControl() {
  using namespace platform;
  MIXERLINEA line;
  line.cbStruct = sizeof(line);
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
  if (mixerGetLineInfoA(m_mixer, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) !=
      MMSYSERR_NOERROR) {
    return false;
  }
  MIXERCONTROLA control;
  MIXERLINECONTROLSA query;
  query.cbStruct = sizeof(query);
  query.dwLineID = line.dwLineID;
  query.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  // Asking for one control by type lets a single structure on the stack receive the answer.
  query.cControls = 1;
  query.cbmxctrl = sizeof(control);
  query.pamxctrl = &control;
  const bool found = mixerGetLineControlsA(m_mixer, &query,
                                           MIXER_OBJECTF_HMIXER |
                                               MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
                     MMSYSERR_NOERROR;
  // `control` is filled only when the query succeeded, so `found` must be tested first.
  m_available = found && !(control.fdwControl & MIXERCONTROL_CONTROLF_DISABLED);
  m_lineId = line.dwLineID;
  m_channelCount = line.cChannels;
  if (found) {
    m_controlId = control.dwControlID;
    m_minimum = control.Bounds.lMinimum;
    m_maximum = control.Bounds.lMaximum;
    m_steps = int32_t(control.Metrics.cSteps);
  }
  // Set even when no volume control was found: `setEnabled` needs only the line, while `value` and
  // `setValue` check `m_available`.
  m_initialised = true;
  return true;
}

// The mixer is closed before its window, so it never holds a destroyed window as its target. With
// the flags cleared, `value`, `setValue` and `setEnabled` do nothing more.
void CVolumeOutWave::closeMixer() {
  platform::mixerClose(m_mixer);
  m_mixer = nullptr;
  platform::DestroyWindow(m_window);
  m_window = nullptr;
  m_opened = false;
  m_initialised = false;
  m_available = false;
}

// A reported count outside 1..32, such as 0 or 40, is treated as 1. The result is never 0, so the
// arrays sized from it have a first element.
uint32_t CVolumeOutWave::channels() const {
  return m_channelCount >= 1 && m_channelCount <= kVolumeMaxChannels ? m_channelCount : 1;
}

// Returns -1 when there is no available control or the mixer refuses the read. Otherwise the first
// channel stands for the whole line.
int32_t CVolumeOutWave::value() {
  using namespace platform;
  if (!m_available) return -1;
  std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(channels());
  MIXERCONTROLDETAILS details;
  details.cbStruct = sizeof(details);
  details.dwControlID = m_controlId;
  details.cChannels = channels();
  details.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
  details.paDetails = values.data();
  if (mixerGetControlDetailsA(m_mixer, &details,
                              MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) !=
      MMSYSERR_NOERROR) {
    return -1;
  }
  return int32_t(values[0].dwValue);
}

void CVolumeOutWave::setValue(int32_t value) {
  using namespace platform;
  // A value outside the control's bounds is ignored, not clamped.
  if (!m_available || value < m_minimum || value > m_maximum) return;
  std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(channels());
  // Every channel gets the same value, so a difference between left and right is lost.
  for (MIXERCONTROLDETAILS_UNSIGNED& v : values) v.dwValue = uint32_t(value);
  MIXERCONTROLDETAILS details;
  details.cbStruct = sizeof(details);
  details.dwControlID = m_controlId;
  details.cChannels = channels();
  details.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
  details.paDetails = values.data();
  mixerSetControlDetails(m_mixer, &details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
}

// `user` is handed back untouched on each notification, so whatever it points to must stay valid
// while the callback is set.
void CVolumeOutWave::setChangeCallback(VolumeChangeCallback callback, void* user) {
  m_callback = callback;
  m_user = user;
}

void CVolumeOutWave::setEnabled(bool on) {
  using namespace platform;
  if (!m_initialised) return;
  MIXERLINEA line;
  line.cbStruct = sizeof(line);
  line.dwLineID = m_lineId;
  // The line is asked for again by its id to get its present number of controls, which sizes the
  // array below.
  if (mixerGetLineInfoA(m_mixer, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID) !=
          MMSYSERR_NOERROR ||
      line.cControls == 0 || line.cControls > kVolumeMaxControls) {
    return;
  }
  std::vector<MIXERCONTROLA> controls(line.cControls);
  MIXERLINECONTROLSA query;
  query.cbStruct = sizeof(query);
  query.dwLineID = m_lineId;
  query.cControls = line.cControls;
  query.cbmxctrl = sizeof(MIXERCONTROLA);
  query.pamxctrl = controls.data();
  if (mixerGetLineControlsA(m_mixer, &query,
                            MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) !=
      MMSYSERR_NOERROR) {
    return;
  }
  for (const MIXERCONTROLA& control : controls) {
    bool value;
    switch (control.dwControlType) {
      case MIXERCONTROL_CONTROLTYPE_MUTE:
        // A mute control works the other way round: enabling the line means clearing it.
        value = !on;
        break;
      case MIXERCONTROL_CONTROLTYPE_SINGLESELECT:
      case MIXERCONTROL_CONTROLTYPE_MUX:
      case MIXERCONTROL_CONTROLTYPE_MIXER:
      case MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT:
        value = on;
        break;
      default:
        // Other controls, the volume among them, keep their state; this moves on to the next
        // control.
        continue;
    }
    // A uniform control has one setting shared by all channels, so it takes a single value instead
    // of one per channel.
    const uint32_t count =
        control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM ? 1 : channels();
    const uint32_t items =
        control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE ? control.cMultipleItems : 0;
    if (items > kVolumeMaxItems) continue;
    // One value per channel and item: 2 channels with 3 items need 6, and a control without items
    // still needs one per channel.
    std::vector<MIXERCONTROLDETAILS_BOOLEAN> values(count * (items ? items : 1));
    for (MIXERCONTROLDETAILS_BOOLEAN& v : values) v.fValue = value ? 1 : 0;
    MIXERCONTROLDETAILS details;
    details.cbStruct = sizeof(details);
    details.dwControlID = control.dwControlID;
    details.cChannels = count;
    details.cMultipleItems = items;
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
    details.paDetails = values.data();
    mixerSetControlDetails(m_mixer, &details,
                           MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
  }
}

platform::LRESULT CVolumeOutWave::notificationProcedure(platform::HWND window, uint32_t message,
                                                        platform::WPARAM wParam,
                                                        platform::LPARAM lParam) {
  // A window procedure is a plain function without an object, so the object is found through
  // `volumeCurrent`, which may be null while the window is being created.
  CVolumeOutWave* self = volumeCurrent;
  if (message == platform::MM_MIXM_CONTROL_CHANGE && self &&
      uint32_t(lParam) == self->m_controlId && self->m_callback) {
    // The message names only the control that changed, not its new value, so the value is read
    // again; the callback gets -1 if that read fails.
    self->m_callback(self->value(), self->m_user);
  }
  return platform::DefWindowProcA(window, message, wParam, lParam);
}
