// The sound device's output on an SDL audio device: the mixed stream is
// queued as it is mixed (SDL_QueueAudio, no callback, so SDL's audio thread
// touches nothing of ours). The queue starts with a short stretch of
// silence, the lead the device plays from while the next mix is made. The
// sound's time follows what the device has taken from the queue (all that
// was queued less what still waits), and the mixer makes sound up to that
// time, so the lead stays about the same whatever pace the device keeps. A
// queue that grows past half a second anyway takes nothing more until it
// drains. When the queue runs dry (frames slower than the lead), the device
// goes on playing silence at its own pace, as a sound card does: those
// frames count as taken too, so the sound's time does not fall behind the
// device and the next mix starts where the device now is.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl_library/sdl_library.h"

namespace platform {

namespace {

// ALSA's library prints its own lines to standard error ("ALSA lib
// confmisc.c:855:(parse_card) cannot find card '0'") while SDL probes for a
// card, which a machine without one answers with eight of them before SDL
// falls back to no audio. While SDL's audio is open the library's lines come
// here instead: the first says why in the device's failure, and none reaches
// the terminal. The library is ALSA's own, loaded by SDL's ALSA driver
// anyway; without it there is nothing to quiet.
class AlsaLines {
 public:
  AlsaLines() {
    m_library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!m_library) return;
    m_setHandler = reinterpret_cast<SetHandler>(dlsym(m_library, "snd_lib_error_set_handler"));
    if (!m_setHandler) return;
    {
      std::lock_guard<std::mutex> g(lock());
      lines().clear();
    }
    m_setHandler(&take);
  }
  ~AlsaLines() {
    // ALSA's default handler again, before the library may go.
    if (m_setHandler) m_setHandler(nullptr);
    if (m_library) dlclose(m_library);
  }
  AlsaLines(const AlsaLines&) = delete;
  AlsaLines& operator=(const AlsaLines&) = delete;

  // The first line ALSA gave since it was quieted ("" for none).
  static std::string first() {
    std::lock_guard<std::mutex> g(lock());
    return lines().empty() ? std::string() : lines().front();
  }

 private:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);

  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
  // ALSA's handler: the message and, when ALSA gives one, its error's text.
  static void take(const char*, int, const char*, int error, const char* format, ...) {
    char text[512] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    std::string line = text;
    if (error != 0) line += std::string(": ") + std::strerror(error < 0 ? -error : error);
    std::lock_guard<std::mutex> g(lock());
    // A few are enough to say why; a library that keeps talking is not kept.
    if (lines().size() < 16) lines().push_back(line);
  }

  void* m_library = nullptr;
  SetHandler m_setHandler = nullptr;
};

constexpr double kLeadSeconds = 0.05;
constexpr double kMostQueuedSeconds = 0.5;
constexpr uint32_t kFrameBytes = 4;

class SdlSoundOutput : public SoundOutput {
 public:
  ~SdlSoundOutput() override {
    std::lock_guard<std::mutex> g(m_lock);
    close();
  }

  bool open(uint32_t rate, std::string* why) override {
    std::lock_guard<std::mutex> g(m_lock);
    close();
    std::string failed;
    if (!sdl::load(&failed)) {
      if (why) *why = "SDL audio: " + failed;
      return false;
    }
    // The process keeps its own answer to SIGINT and SIGTERM.
    sdl::api().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_alsa = std::make_unique<AlsaLines>();
    if (sdl::api().InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (why) *why = std::string("SDL audio: ") + sdl::api().GetError() + alsaSaid();
      m_alsa.reset();
      return false;
    }
    m_subsystem = true;
    m_device = openSdlStereoAudioDevice(rate);
    if (m_device == 0) {
      if (why) *why = std::string("SDL audio device: ") + sdl::api().GetError() + alsaSaid();
      close();
      return false;
    }
    m_rate = rate;
    std::vector<int16_t> lead(size_t(rate * kLeadSeconds) * 2, 0);
    queue(lead.data(), lead.size() / 2);
    sdl::api().PauseAudioDevice(m_device, 0);
    return true;
  }

  uint32_t rate() const override {
    std::lock_guard<std::mutex> g(m_lock);
    return m_rate;
  }

  void write(const int16_t* samples, size_t frames) override {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_device == 0 || !samples || frames == 0) return;
    const uint32_t most = uint32_t(m_rate * kMostQueuedSeconds) * kFrameBytes;
    if (sdl::api().GetQueuedAudioSize(m_device) > most) return;
    countSilence();
    queue(samples, frames);
  }

  uint64_t framesTaken() const override {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_device == 0) return 0;
    const uint64_t waiting = countSilence();
    return (waiting < m_written ? m_written - waiting : 0) + m_silent;
  }

 private:
  // Under the lock.
  void queue(const int16_t* samples, size_t frames) {
    if (sdl::api().QueueAudio(m_device, samples, uint32_t(frames * kFrameBytes)) == 0) {
      m_written += frames;
      m_waitingAtCheck += frames;
    }
  }

  // Under the lock: adds the silence the device has played since the last
  // check, when the queue is found empty (what the device would have taken
  // in the time since, less what was still waiting then); answers the
  // frames waiting now.
  uint64_t countSilence() const {
    const uint64_t waiting = sdl::api().GetQueuedAudioSize(m_device) / kFrameBytes;
    const uint64_t now = sdl::api().GetPerformanceCounter();
    const uint64_t frequency = sdl::api().GetPerformanceFrequency();
    if (waiting == 0 && m_checkedAt != 0 && now > m_checkedAt && frequency > 0) {
      const uint64_t ticks = now - m_checkedAt;
      const uint64_t elapsed = ticks / frequency * m_rate + ticks % frequency * m_rate / frequency;
      if (elapsed > m_waitingAtCheck) m_silent += elapsed - m_waitingAtCheck;
    }
    m_checkedAt = now;
    m_waitingAtCheck = waiting;
    return waiting;
  }

  void close() {
    if (m_device != 0) sdl::api().CloseAudioDevice(m_device);
    m_device = 0;
    m_rate = 0;
    m_written = 0;
    m_silent = 0;
    m_checkedAt = 0;
    m_waitingAtCheck = 0;
    if (m_subsystem) sdl::api().QuitSubSystem(SDL_INIT_AUDIO);
    m_subsystem = false;
    // Once SDL's audio has stopped (its threads with it).
    m_alsa.reset();
  }

  // What ALSA said, as the end of a failure's reason ("" for nothing).
  static std::string alsaSaid() {
    const std::string first = AlsaLines::first();
    return first.empty() ? first : " (ALSA: " + first + ")";
  }

  mutable std::mutex m_lock;
  SDL_AudioDeviceID m_device = 0;
  uint32_t m_rate = 0;
  uint64_t m_written = 0;  // frames queued since the open
  // Silence the device played from an empty queue since the open, and the
  // last look at the queue (when, and how much was waiting).
  mutable uint64_t m_silent = 0;
  mutable uint64_t m_checkedAt = 0;
  mutable uint64_t m_waitingAtCheck = 0;
  bool m_subsystem = false;
  std::unique_ptr<AlsaLines> m_alsa;
};

}  // namespace

uint32_t openSdlStereoAudioDevice(uint32_t rate) {
  if (!sdl::load(nullptr)) return 0;
  SDL_AudioSpec want{};
  want.freq = int(rate);
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  return sdl::api().OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
}

std::unique_ptr<SoundOutput> makeSdlSoundOutput() { return std::make_unique<SdlSoundOutput>(); }

}  // namespace platform
