// The sound resource tables: one table per channel, sorted by file name
// (byte order), of every sound file that was asked for. Names reach the
// tables as aliases: the file itself, or a script variable under
// "sounds.alias" naming it per scene or shared, possibly ending in "##" to
// pick one of several variants at random. Shared with the decoding thread:
// every change takes the sound lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class SoundResource;
struct TimeFrame;

class SoundPackages {
 public:
  static constexpr int kChannels = 5;
  // Seconds after its last use at which the thread releases an unused
  // source.
  static constexpr float kIdleAge = 30.0f;
  // The loading progress stages of releaseIdle and prepareBuffers.
  static constexpr int kReleaseStage = 6;
  static constexpr int kPrepareStage = 12;

  SoundPackages() = default;
  ~SoundPackages();
  SoundPackages(const SoundPackages&) = delete;
  SoundPackages& operator=(const SoundPackages&) = delete;

  // The file name (at most 127 characters) and where it came from (the
  // variable path or "direct", at most 511) for `name` on the channel.
  void resolveAlias(std::string& fileName, std::string& aliasPath, int32_t channel,
                    const char* name);
  // The channel's resource of that file, made and inserted at its sorted
  // place when missing; null for a channel outside 0..4.
  SoundResource* findOrCreate(int32_t channel, const char* fileName, const char* aliasPath);
  // Resolve, then find or create; marks a file name that differs from the
  // name. Takes the sound lock. With `refuseEmpty` a name that resolves to
  // no file name gives null.
  SoundResource* get(int32_t channel, const char* name, bool refuseEmpty = false);
  // The channel's resource of that file, or null.
  SoundResource* find(int32_t channel, const char* fileName) const;

  // The decoding thread's work of one cycle, with the sound lock held:
  // voices kept playing, sources unused for 30 s released.
  void update(const TimeFrame& frame);
  // Before the engine data is restored: the buffers of resources without
  // instances released; not ready until prepareBuffers.
  void releaseIdle();
  // When the engine data is allocated: the buffers of resources with
  // instances and no open source allocated; ready when all succeeded.
  bool prepareBuffers();
  // Every resource released (at shutdown and destruction); a channel whose
  // resources cannot all be released keeps them.
  void releaseAll();

  bool ready() const { return m_ready; }
  const std::vector<SoundResource*>& table(int32_t channel) const;
  int32_t resourceCount() const;

  // How many updates ran (the thread's work, for statistics and tests).
  int64_t updates() const { return m_updates.load(); }
  // The world-clock time (seconds) of the last update's frame.
  double lastWorldTime() const { return m_lastWorldTime.load(); }
  // Called inside every update (tests watch the thread's work with it).
  using UpdateObserver = void (*)(void* user);
  void setUpdateObserver(UpdateObserver observer, void* user) {
    m_observer = observer;
    m_observerUser = user;
  }

 private:
  bool m_ready = true;
  std::vector<SoundResource*> m_tables[kChannels];
  std::atomic<int64_t> m_updates{0};
  std::atomic<double> m_lastWorldTime{0.0};
  std::atomic<UpdateObserver> m_observer{nullptr};
  void* m_observerUser = nullptr;
};
