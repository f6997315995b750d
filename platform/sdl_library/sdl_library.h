// SDL2, loaded the first time the SDL backend or the OpenGL device needs it
// (a window, the desktop's size and modes, audio, joysticks, the OpenGL
// context), so that a run that never asks maps none of SDL's own libraries
// (X11, Wayland, the sound servers ...). Every call into SDL goes through
// the table of entry points here; SDL's headers give only the types and
// constants.
#pragma once

#include <SDL.h>

#include <string>

namespace platform {
namespace sdl {

// The SDL library the backends load.
constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

// Every SDL function the backends call, without its "SDL_".
#define PLATFORM_SDL_ENTRY_POINTS(X)                                                     \
  X(CloseAudioDevice) X(CreateColorCursor) X(CreateRGBSurfaceWithFormatFrom)            \
  X(CreateSystemCursor) X(CreateWindow) X(DestroyWindow) X(FreeCursor) X(FreeSurface)   \
  X(GL_CreateContext) X(GL_DeleteContext) X(GL_GetCurrentContext) X(GL_GetDrawableSize) \
  X(GL_LoadLibrary) X(GL_MakeCurrent) X(GL_ResetAttributes) X(GL_SetAttribute)          \
  X(GL_SetSwapInterval) X(GL_SwapWindow) X(GameControllerClose) X(GameControllerGetAxis) \
  X(GameControllerGetButton) X(GameControllerGetJoystick) X(GameControllerName)         \
  X(GameControllerOpen) X(GetClipboardText) X(GetDesktopDisplayMode) X(GetDisplayMode)  \
  X(GetDisplayUsableBounds) X(GetError) X(GetGlobalMouseState) X(GetNumDisplayModes)    \
  X(GetPerformanceCounter) X(GetPerformanceFrequency) X(GetQueuedAudioSize)             \
  X(GetWindowFlags) X(GetWindowID) X(GetWindowPosition) X(GetWindowSize)                \
  X(HasClipboardText) X(HideWindow) X(InitSubSystem) X(IsGameController)                \
  X(JoystickAttachVirtual) X(JoystickClose) X(JoystickDetachVirtual) X(JoystickGetAxis) \
  X(JoystickGetButton) X(JoystickGetDeviceInstanceID) X(JoystickGetHat)                 \
  X(JoystickIsVirtual) X(JoystickName) X(JoystickNumAxes) X(JoystickNumButtons)         \
  X(JoystickNumHats) X(JoystickOpen) X(JoystickSetVirtualAxis)                          \
  X(JoystickSetVirtualButton) X(JoystickSetVirtualHat) X(JoystickUpdate)                \
  X(MaximizeWindow) X(MinimizeWindow) X(NumJoysticks) X(OpenAudioDevice)                \
  X(PauseAudioDevice) X(PeepEvents) X(PumpEvents) X(QueueAudio) X(QuitSubSystem)        \
  X(RaiseWindow) X(RestoreWindow) X(SetClipboardText) X(SetCursor) X(SetHint)           \
  X(SetWindowFullscreen) X(SetWindowMouseRect) X(SetWindowPosition) X(SetWindowSize)    \
  X(SetWindowTitle) X(ShowCursor) X(ShowWindow) X(WasInit) X(free)

struct Api {
#define PLATFORM_SDL_ENTRY_FIELD(name) decltype(&::SDL_##name) name = nullptr;
  PLATFORM_SDL_ENTRY_POINTS(PLATFORM_SDL_ENTRY_FIELD)
#undef PLATFORM_SDL_ENTRY_FIELD
};

// Loads SDL the first time; true when the library and every entry point
// were found. A failure says why in `why`, is reported once, and is the
// answer of every later call. Any thread.
bool load(std::string* why);
// True once a load succeeded.
bool loaded();
// The entry points: only once load answered true.
const Api& api();

namespace test {
// The library the next load opens (kLibraryName unless a test says), an
// earlier load's answer forgotten; the entry points an earlier load found
// stay until a load finds the new library's.
void setSdlLibraryName(const std::string& name);
}  // namespace test

}  // namespace sdl
}  // namespace platform
