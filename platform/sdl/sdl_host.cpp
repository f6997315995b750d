// The SDL backend's entries of the host table.
#include "platform/sdl/sdl_host.h"

namespace platform {

HostBackend sdlHostBackend() {
  HostBackend b;
  b.makeWindowHost = &makeSdlWindowHost;
  b.pumpWindowEvents = &pumpSdlWindowEvents;
  b.windowsExist = &sdlWindowsExist;
  b.applyCursor = &applySdlCursor;
  b.forgetCursor = &forgetSdlCursor;
  b.desktop = &sdlDesktop;
  b.displayModes = &sdlDisplayModes;
  b.clipboardText = &sdlClipboardText;
  b.setClipboardText = &sdlSetClipboardText;
  b.videoRunning = &sdlVideoRunning;
  b.makeSoundOutput = &makeSdlSoundOutput;
  b.makeJoysticks = &makeSdlJoysticks;
  return b;
}

}  // namespace platform
