// The SDL backend of the window, input and sound services: its entries of
// the host table (host_backend.h) and the calls behind them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dsound/sound_output.h"
#include "platform/host_backend.h"
#include "platform/joystick_source.h"
#include "platform/window_host.h"

namespace platform {

// The SDL backend's table, for the program to register at start-up.
HostBackend sdlHostBackend();

// A host window over an SDL window.
std::unique_ptr<WindowHost> makeSdlWindowHost();
// Reads the SDL events waiting now into the messages of the hosted windows
// (at most kMaxHostEventsPerPump of them, so a flood is spread over frames).
// Does nothing while no host window exists. Main thread only.
void pumpSdlWindowEvents();
// True while at least one SDL window exists.
bool sdlWindowsExist();
// The cursor SDL shows, applied to every host window; a custom cursor freed.
void applySdlCursor(int showCount, HCURSOR cursor);
void forgetSdlCursor(HCURSOR cursor);
// The desktop as SDL sees it (the first display); false when SDL's video
// cannot start (reported once).
bool sdlDesktop(HostDesktop* desktop);
// The first display's modes, largest first, as SDL lists them.
std::vector<HostDisplayMode> sdlDisplayModes();
// The desktop clipboard's text (UTF-8) while SDL's video runs; false when
// it has none or SDL's video does not run.
bool sdlClipboardText(std::string* utf8);
bool sdlSetClipboardText(const std::string& utf8);
bool sdlVideoRunning();
// SDL's audio device output.
std::unique_ptr<SoundOutput> makeSdlSoundOutput();
// SDL's joysticks; null when SDL's joystick service cannot start.
std::unique_ptr<JoystickSource> makeSdlJoysticks(std::string* why);

}  // namespace platform
