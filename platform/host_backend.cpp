// The registered host backend and the calls through it.
#include "platform/host_backend.h"

#include <atomic>

#include "platform/dsound/sound_output.h"
#include "platform/joystick_source.h"

namespace platform {

namespace {

// Written once at start-up, before the services run; read without a lock.
std::atomic<const HostBackend*> g_host{nullptr};

const HostBackend* host() { return g_host.load(std::memory_order_acquire); }

}  // namespace

void registerHostBackend(const HostBackend& backend) {
  static HostBackend* kept = new HostBackend();
  *kept = backend;
  g_host.store(kept, std::memory_order_release);
}

std::unique_ptr<WindowHost> makeHostWindow() {
  const HostBackend* h = host();
  return h && h->makeWindowHost ? h->makeWindowHost() : nullptr;
}

void pumpHostWindowEvents() {
  const HostBackend* h = host();
  if (h && h->pumpWindowEvents) h->pumpWindowEvents();
}

bool hostWindowsExist() {
  const HostBackend* h = host();
  return h && h->windowsExist && h->windowsExist();
}

void applyHostCursor(int showCount, HCURSOR cursor) {
  const HostBackend* h = host();
  if (h && h->applyCursor) h->applyCursor(showCount, cursor);
}

void forgetHostCursor(HCURSOR cursor) {
  const HostBackend* h = host();
  if (h && h->forgetCursor) h->forgetCursor(cursor);
}

bool hostDesktop(HostDesktop* desktop) {
  const HostBackend* h = host();
  return h && h->desktop && h->desktop(desktop);
}

std::vector<HostDisplayMode> hostDisplayModes() {
  const HostBackend* h = host();
  return h && h->displayModes ? h->displayModes() : std::vector<HostDisplayMode>();
}

bool hostClipboardText(std::string* utf8) {
  const HostBackend* h = host();
  return h && h->clipboardText && h->clipboardText(utf8);
}

bool hostSetClipboardText(const std::string& utf8) {
  const HostBackend* h = host();
  return h && h->setClipboardText && h->setClipboardText(utf8);
}

bool hostVideoRunning() {
  const HostBackend* h = host();
  return h && h->videoRunning && h->videoRunning();
}

std::unique_ptr<SoundOutput> makeHostSoundOutput() {
  const HostBackend* h = host();
  return h && h->makeSoundOutput ? h->makeSoundOutput() : nullptr;
}

std::unique_ptr<JoystickSource> makeHostJoysticks(std::string* why) {
  const HostBackend* h = host();
  if (h && h->makeJoysticks) return h->makeJoysticks(why);
  if (why) *why = "no host backend";
  return nullptr;
}

}  // namespace platform
