// The multimedia wave-out and mixer calls the engine makes to find and drive
// the wave-out volume: device count, the wave-out mapper opened with a PCM
// format and no callback, the mixer id of a wave-out handle, the mixer
// opened by id with a callback window, line and control queries and control
// values. The host is one in-memory mixer whose only line is the wave-out
// source: two channels, a volume fader 0..65535, a mute switch and a
// multiple-select list. Every successful change posts MM_MIXM_CONTROL_CHANGE
// to the callback window of every open mixer handle, and a change of the
// volume or mute hands the line's gain to the sound sink. Wave output itself
// (headers, writes, playback) is not offered; callbacks other than a window,
// other lines, custom control details and list texts are refused.
#pragma once

#include <cstdint>

#include "platform/dsound/dsound.h"
#include "platform/window.h"

namespace platform {

struct WaveOutObject;
struct MixerObject;
using HWAVEOUT = WaveOutObject*;
using HMIXER = MixerObject*;
// Any of the handles above, or a mixer id, as the object flags say.
using HMIXEROBJ = void*;
using MMRESULT = uint32_t;
using DWORD_PTR = uintptr_t;

// -- results --
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
constexpr MMRESULT MIXERR_INVALVALUE = 1026;

// -- opening --
constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;
constexpr uint32_t CALLBACK_NULL = 0x00000000;
constexpr uint32_t CALLBACK_WINDOW = 0x00010000;
constexpr uint32_t CALLBACK_FUNCTION = 0x00030000;

// -- object kinds (high bits of the flags of the mixer calls) --
constexpr uint32_t MIXER_OBJECTF_HANDLE = 0x80000000u;
constexpr uint32_t MIXER_OBJECTF_MIXER = 0x00000000u;
constexpr uint32_t MIXER_OBJECTF_HMIXER = MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_MIXER;
constexpr uint32_t MIXER_OBJECTF_WAVEOUT = 0x10000000u;
constexpr uint32_t MIXER_OBJECTF_HWAVEOUT = MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_WAVEOUT;
constexpr uint32_t MIXER_OBJECTF_TYPEMASK = 0xF0000000u;

// -- queries --
constexpr uint32_t MIXER_GETLINEINFOF_DESTINATION = 0x00000000;
constexpr uint32_t MIXER_GETLINEINFOF_SOURCE = 0x00000001;
constexpr uint32_t MIXER_GETLINEINFOF_LINEID = 0x00000002;
constexpr uint32_t MIXER_GETLINEINFOF_COMPONENTTYPE = 0x00000003;
constexpr uint32_t MIXER_GETLINEINFOF_QUERYMASK = 0x0000000F;
constexpr uint32_t MIXER_GETLINECONTROLSF_ALL = 0x00000000;
constexpr uint32_t MIXER_GETLINECONTROLSF_ONEBYID = 0x00000001;
constexpr uint32_t MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x00000002;
constexpr uint32_t MIXER_GETLINECONTROLSF_QUERYMASK = 0x0000000F;
constexpr uint32_t MIXER_GETCONTROLDETAILSF_VALUE = 0x00000000;
constexpr uint32_t MIXER_GETCONTROLDETAILSF_LISTTEXT = 0x00000001;
constexpr uint32_t MIXER_GETCONTROLDETAILSF_QUERYMASK = 0x0000000F;
constexpr uint32_t MIXER_SETCONTROLDETAILSF_VALUE = 0x00000000;
constexpr uint32_t MIXER_SETCONTROLDETAILSF_CUSTOM = 0x00000001;
constexpr uint32_t MIXER_SETCONTROLDETAILSF_QUERYMASK = 0x0000000F;

// -- lines --
constexpr uint32_t MIXERLINE_LINEF_ACTIVE = 0x00000001;
constexpr uint32_t MIXERLINE_LINEF_SOURCE = 0x80000000u;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_FIRST = 0x00000000;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = MIXERLINE_COMPONENTTYPE_DST_FIRST + 4;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_FIRST = 0x00001000;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 8;
constexpr uint32_t MIXERLINE_TARGETTYPE_WAVEOUT = 1;

// -- controls --
constexpr uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 0x00000001;
constexpr uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 0x00000002;
constexpr uint32_t MIXERCONTROL_CONTROLF_DISABLED = 0x80000000u;
constexpr uint32_t MIXERCONTROL_CT_CLASS_SWITCH = 0x20000000;
constexpr uint32_t MIXERCONTROL_CT_CLASS_FADER = 0x50000000;
constexpr uint32_t MIXERCONTROL_CT_CLASS_LIST = 0x70000000;
constexpr uint32_t MIXERCONTROL_CT_SC_LIST_SINGLE = 0x00000000;
constexpr uint32_t MIXERCONTROL_CT_SC_LIST_MULTIPLE = 0x01000000;
constexpr uint32_t MIXERCONTROL_CT_UNITS_BOOLEAN = 0x00010000;
constexpr uint32_t MIXERCONTROL_CT_UNITS_UNSIGNED = 0x00030000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_BOOLEAN =
    MIXERCONTROL_CT_CLASS_SWITCH | MIXERCONTROL_CT_UNITS_BOOLEAN;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = MIXERCONTROL_CONTROLTYPE_BOOLEAN + 2;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_FADER =
    MIXERCONTROL_CT_CLASS_FADER | MIXERCONTROL_CT_UNITS_UNSIGNED;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = MIXERCONTROL_CONTROLTYPE_FADER + 1;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_SINGLESELECT =
    MIXERCONTROL_CT_CLASS_LIST | MIXERCONTROL_CT_SC_LIST_SINGLE | MIXERCONTROL_CT_UNITS_BOOLEAN;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUX = MIXERCONTROL_CONTROLTYPE_SINGLESELECT + 1;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT =
    MIXERCONTROL_CT_CLASS_LIST | MIXERCONTROL_CT_SC_LIST_MULTIPLE | MIXERCONTROL_CT_UNITS_BOOLEAN;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT + 1;

// -- messages to the callback window: wParam the mixer handle, lParam the
// line or control id --
constexpr uint32_t MM_MIXM_LINE_CHANGE = 0x3D0;
constexpr uint32_t MM_MIXM_CONTROL_CHANGE = 0x3D1;

constexpr int MIXER_SHORT_NAME_CHARS = 16;
constexpr int MIXER_LONG_NAME_CHARS = 64;
constexpr int MAXPNAMELEN = 32;

struct MIXERLINEA {
  uint32_t cbStruct = 0;
  uint32_t dwDestination = 0;
  uint32_t dwSource = 0;
  uint32_t dwLineID = 0;
  uint32_t fdwLine = 0;
  DWORD_PTR dwUser = 0;
  uint32_t dwComponentType = 0;
  uint32_t cChannels = 0;
  uint32_t cConnections = 0;
  uint32_t cControls = 0;
  char szShortName[MIXER_SHORT_NAME_CHARS] = {};
  char szName[MIXER_LONG_NAME_CHARS] = {};
  struct {
    uint32_t dwType = 0;
    uint32_t dwDeviceID = 0;
    uint16_t wMid = 0;
    uint16_t wPid = 0;
    uint32_t vDriverVersion = 0;
    char szPname[MAXPNAMELEN] = {};
  } Target;
};

struct MIXERCONTROLA {
  uint32_t cbStruct = 0;
  uint32_t dwControlID = 0;
  uint32_t dwControlType = 0;
  uint32_t fdwControl = 0;
  uint32_t cMultipleItems = 0;
  char szShortName[MIXER_SHORT_NAME_CHARS] = {};
  char szName[MIXER_LONG_NAME_CHARS] = {};
  struct {
    int32_t lMinimum = 0;
    int32_t lMaximum = 0;
  } Bounds;
  struct {
    uint32_t cSteps = 0;
  } Metrics;
};

// The query names the line; ONEBYID takes dwControlID, ONEBYTYPE
// dwControlType (one field each here, where the platform shares one).
struct MIXERLINECONTROLSA {
  uint32_t cbStruct = 0;
  uint32_t dwLineID = 0;
  uint32_t dwControlID = 0;
  uint32_t dwControlType = 0;
  uint32_t cControls = 0;
  uint32_t cbmxctrl = 0;
  MIXERCONTROLA* pamxctrl = nullptr;
};

// paDetails holds cChannels x max(cMultipleItems, 1) values of cbDetails
// bytes each, the items of channel 0 first. cChannels 1 treats a
// non-uniform control as uniform (a write reaches every channel).
struct MIXERCONTROLDETAILS {
  uint32_t cbStruct = 0;
  uint32_t dwControlID = 0;
  uint32_t cChannels = 0;
  uint32_t cMultipleItems = 0;
  uint32_t cbDetails = 0;
  void* paDetails = nullptr;
};
struct MIXERCONTROLDETAILS_UNSIGNED {
  uint32_t dwValue = 0;
};
struct MIXERCONTROLDETAILS_BOOLEAN {
  int32_t fValue = 0;
};

uint32_t mixerGetNumDevs();
// Only the mapper or device 0, PCM, no callback (CALLBACK_NULL).
MMRESULT waveOutOpen(HWAVEOUT* out, uint32_t device, const WAVEFORMATEX* format,
                     DWORD_PTR callback, DWORD_PTR instance, uint32_t flags);
MMRESULT waveOutClose(HWAVEOUT wave);
MMRESULT mixerGetID(HMIXEROBJ object, uint32_t* mixerId, uint32_t flags);
// Flags CALLBACK_NULL or CALLBACK_WINDOW (callback: a live window).
MMRESULT mixerOpen(HMIXER* out, uint32_t mixerId, DWORD_PTR callback, DWORD_PTR instance,
                   uint32_t flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetLineInfoA(HMIXEROBJ object, MIXERLINEA* line, uint32_t flags);
MMRESULT mixerGetLineControlsA(HMIXEROBJ object, MIXERLINECONTROLSA* controls, uint32_t flags);
MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, MIXERCONTROLDETAILS* details,
                                 uint32_t flags);
// A fader value outside the control's bounds is refused (MIXERR_INVALVALUE),
// as is any write to a disabled control.
MMRESULT mixerSetControlDetails(HMIXEROBJ object, const MIXERCONTROLDETAILS* details,
                                uint32_t flags);

namespace test {
// Back to the defaults: one mixer and wave-out device; the line at volume
// 65535 on both channels, unmuted, every select item on, the volume control
// enabled; every handle forgotten; the sink's line gain 1.
void resetMixer();
// Without devices the count is 0 and every open fails.
void setMixerDevicesPresent(bool present);
// The volume control reports MIXERCONTROL_CONTROLF_DISABLED and refuses writes.
void setMixerVolumeDisabled(bool disabled);
// The line as another program would change it (with the notifications).
void setMixerLineVolume(uint32_t left, uint32_t right);
void setMixerLineMuted(bool muted);
uint32_t mixerLineVolume(int channel);
bool mixerLineMuted();
// Every item of every channel of the select control on / off; neither when
// mixed.
bool mixerLineSelected();
bool mixerLineDeselected();
int openMixerHandles();
int openWaveOutHandles();
// The control ids of the line.
constexpr uint32_t kMixerVolumeControlId = 1;
constexpr uint32_t kMixerMuteControlId = 2;
constexpr uint32_t kMixerSelectControlId = 3;
}  // namespace test

}  // namespace platform
