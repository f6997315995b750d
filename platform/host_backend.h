// The table a host backend fills for the window, input and sound services
// (SDL's is the one there is; the headless backend has none), and the calls
// those services make through it. Each call answers as the headless backend
// would (nothing made, nothing there) while no backend is registered, so
// the services only ask once the platform backend chosen is a host's
// (platform_backend.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window_host.h"

namespace platform {

class SoundOutput;
class JoystickSource;

struct HostBackend {
  std::unique_ptr<WindowHost> (*makeWindowHost)() = nullptr;
  void (*pumpWindowEvents)() = nullptr;
  bool (*windowsExist)() = nullptr;
  void (*applyCursor)(int showCount, HCURSOR cursor) = nullptr;
  void (*forgetCursor)(HCURSOR cursor) = nullptr;
  bool (*desktop)(HostDesktop* desktop) = nullptr;
  std::vector<HostDisplayMode> (*displayModes)() = nullptr;
  bool (*clipboardText)(std::string* utf8) = nullptr;
  bool (*setClipboardText)(const std::string& utf8) = nullptr;
  bool (*videoRunning)() = nullptr;
  std::unique_ptr<SoundOutput> (*makeSoundOutput)() = nullptr;
  std::unique_ptr<JoystickSource> (*makeJoysticks)(std::string* why) = nullptr;
};

// The host backend the program registered at start-up (one at most).
void registerHostBackend(const HostBackend& backend);

// The host window behind a window, or null when there is no host.
std::unique_ptr<WindowHost> makeHostWindow();
// Reads the host's waiting events into the hosted windows' messages (at
// most kMaxHostEventsPerPump of them). Main thread only.
void pumpHostWindowEvents();
// True while at least one host window exists.
bool hostWindowsExist();
// The cursor the host shows (the shown/hidden counter and the handle of
// SetCursor), and a custom cursor freed.
void applyHostCursor(int showCount, HCURSOR cursor);
void forgetHostCursor(HCURSOR cursor);
// The desktop as the host sees it; false when it cannot say.
bool hostDesktop(HostDesktop* desktop);
// The first display's modes, largest first.
std::vector<HostDisplayMode> hostDisplayModes();
// The desktop clipboard's text (UTF-8) while the host's video runs.
bool hostClipboardText(std::string* utf8);
bool hostSetClipboardText(const std::string& utf8);
bool hostVideoRunning();
// The host's sound output, or null without one.
std::unique_ptr<SoundOutput> makeHostSoundOutput();
// The host's joysticks, or null with the reason in `why`.
std::unique_ptr<JoystickSource> makeHostJoysticks(std::string* why);

}  // namespace platform
