// Which backend serves the window, input and sound: the headless one
// (state kept in memory for tests to read, nothing shown or played) or the
// one over SDL2 (a real window, the player's keyboard, mouse and joysticks,
// an audio device). ENGINE_PLATFORM=sdl or ENGINE_PLATFORM=headless in the
// environment forces one; otherwise the program's default: headless unless
// it asked for the automatic choice (the game does, test programs do not),
// which is SDL when a display is there (DISPLAY or WAYLAND_DISPLAY set). A
// real service that cannot be made falls back to the headless one with one
// report saying why, unless it was forced. The choice is made once: when
// the program states its default (at start-up; the game's automatic choice
// is logged), or else the first time it is asked; setting the default again
// chooses again.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class PlatformBackend { kHeadless, kSdl };

PlatformBackend platformBackend();
// True when ENGINE_PLATFORM names the backend now (asked only when a host
// service fails, to say why).
bool platformBackendForced();
// The choice without ENGINE_PLATFORM: `automatic` picks SDL on a display.
void setDefaultPlatformBackend(PlatformBackend backend, bool automatic);

// Where the platform's own reports go (one line each: a backend that cannot
// be made, a fallback). Standard error until the program connects its log.
using PlatformReporter = std::function<void(const std::string&)>;
void setPlatformReporter(PlatformReporter reporter);
void platformReport(const std::string& line);
// Reports `line` the first time `kind` is reported in the process.
void platformReportOnce(const std::string& kind, const std::string& line);

namespace test {
// Every kind may be reported once again.
void forgetPlatformReports();
}  // namespace test

}  // namespace platform
