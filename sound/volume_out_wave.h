// The system mixer's wave-out volume, which the options use as their master
// while it is available: `IVolume` is the interface of a volume control and
// `CVolumeOutWave` the one on the wave-out source line of the mixer that
// belongs to the default wave-out device. Its changes arrive as mixer
// notifications through a hidden window on the main thread's message pump.
#pragma once

#include <cstdint>

#include "platform/mixer/mixer.h"
#include "platform/window.h"

using VolumeChangeCallback = void (*)(int32_t value, void* user);

// A volume control. The operations keep the interface's slot order; its
// owners hold the concrete class, so the destructor is not one of them.
class IVolume {
 public:
  // A usable control was found.
  virtual bool isAvailable() = 0;
  // Unmutes and selects the line / mutes and deselects it.
  virtual void enable() = 0;
  virtual void disable() = 0;
  // The control's step count, minimum and maximum; -1 when not available.
  virtual int32_t steps() = 0;
  virtual int32_t minimum() = 0;
  virtual int32_t maximum() = 0;
  // The current value of the first channel; -1 when not available or the
  // read fails.
  virtual int32_t value() = 0;
  // Every channel to `value`; ignored when not available or outside
  // minimum..maximum.
  virtual void setValue(int32_t value) = 0;
  // Called with (value, user) when the system reports a change of the control.
  virtual void setChangeCallback(VolumeChangeCallback callback, void* user) = 0;

 protected:
  ~IVolume() = default;
};

// (value - minimum) / (maximum - minimum); 0 when the range is empty (no
// usable control).
float volumeFactor(IVolume& volume);
// Writes minimum + trunc(factor x (maximum - minimum)); a factor outside
// 0..1 gives a value that setValue ignores, and an empty range nothing.
void setVolumeFactor(IVolume& volume, float factor);

class CVolumeOutWave final : public IVolume {
 public:
  CVolumeOutWave();
  ~CVolumeOutWave();
  CVolumeOutWave(const CVolumeOutWave&) = delete;
  CVolumeOutWave& operator=(const CVolumeOutWave&) = delete;

  bool isAvailable() override { return m_available; }
  void enable() override { setEnabled(true); }
  void disable() override { setEnabled(false); }
  int32_t steps() override { return m_available ? m_steps : -1; }
  int32_t minimum() override { return m_available ? m_minimum : -1; }
  int32_t maximum() override { return m_available ? m_maximum : -1; }
  int32_t value() override;
  void setValue(int32_t value) override;
  void setChangeCallback(VolumeChangeCallback callback, void* user) override;

  // On: every mute control of the line off and every select, multiplexer
  // and mixer list on; off: the reverse. Only once the line was found.
  void setEnabled(bool on);

  // The object the notification window reports to (null when none).
  static CVolumeOutWave* current();
  bool opened() const { return m_opened; }
  bool initialised() const { return m_initialised; }
  platform::HWND window() const { return m_window; }
  platform::HMIXER mixerHandle() const { return m_mixer; }

 private:
  bool openMixer();
  bool findVolumeControl();
  void closeMixer();
  // The channels written and read: the line's count, or 1 when the line
  // reports none or an implausible number.
  uint32_t channels() const;
  static platform::LRESULT notificationProcedure(platform::HWND window, uint32_t message,
                                                 platform::WPARAM wParam,
                                                 platform::LPARAM lParam);

  bool m_opened = false;
  bool m_initialised = false;
  bool m_available = false;
  uint32_t m_mixerId = 0;
  platform::HMIXER m_mixer = nullptr;
  platform::HWND m_window = nullptr;
  uint32_t m_lineId = 0;
  uint32_t m_controlId = 0;
  uint32_t m_channelCount = 0;
  int32_t m_minimum = -1;
  int32_t m_maximum = -1;
  int32_t m_steps = 0;
  VolumeChangeCallback m_callback = nullptr;
  void* m_user = nullptr;
};
