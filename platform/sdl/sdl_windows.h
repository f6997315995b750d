// Inside the SDL backend: the host windows by their SDL id, and SDL's video
// subsystem, started by the first window or desktop query and kept.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {
namespace sdl {

// Starts SDL's video once; false with the reason.
bool startVideo(std::string* why);
bool videoRunning();

void registerWindow(HWND window, SDL_Window* native);
void unregisterWindow(HWND window);
// The window of an event's SDL window id; an id of 0 (an event pushed
// without one) names the first host window. Null when unknown.
HWND windowOfId(uint32_t id);
SDL_Window* nativeOf(HWND window);
std::vector<HWND> hostedWindows();

}  // namespace sdl
}  // namespace platform
