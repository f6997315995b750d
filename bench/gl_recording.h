// A recording layer over the GL entry points that the OpenGL Direct3D device
// calls, for the baseline of a frame: while a recording runs, every call of
// those entry points still goes to the driver, and is kept with copies of
// the data it hands over (uniform values, buffer and texture bytes), so
// that the same calls can be made again later straight to the driver,
// without the device. The layer swaps libepoxy's entry pointers while it
// records and puts them back when it stops, so calls outside a recording
// cost nothing more.
//
// A replay makes again what the recorded calls made within the recording
// (framebuffers, fences) under names of its own; a fence the recording
// waited on without making it (a frame waits on the fence of a frame some
// frames before) is stood in for by a fence of an earlier replay, as many
// replays back as the device keeps fences. A call whose pointer argument
// the layer does not know how to copy (a program build, a name made outside
// the framebuffers) is named in `unreplayable()` and makes the recording
// unfit for a replay.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GlRecording {
 public:
  GlRecording();
  ~GlRecording();
  GlRecording(const GlRecording&) = delete;
  GlRecording& operator=(const GlRecording&) = delete;

  // Empties the recording and keeps the calls made until stop().
  void start();
  void stop();

  // The kept calls made again, in order, straight to the driver.
  // `standingFences` is how many fences the recorded code keeps in flight
  // (its oldest is the one a frame waits on).
  void replay(size_t standingFences);

  size_t callCount() const { return m_calls.size(); }
  // The number of kept calls of one entry point ("glDrawArrays").
  size_t count(const std::string& name) const;
  // Bytes of data kept with the calls.
  size_t dataBytes() const { return m_dataBytes; }
  const std::vector<std::string>& unreplayable() const { return m_unreplayable; }
  // The bytes the last replay's last read-back gave.
  const std::vector<unsigned char>& readBack() const { return m_names->scratch; }

  // What a replay makes: names by the recorded ones, and its fences.
  struct Names {
    std::map<unsigned, unsigned> framebuffers;
    std::map<void*, void*> fences;  // GLsync by GLsync
    std::deque<void*> earlier;  // fences of earlier replays, oldest first
    size_t standing = 0;
    std::vector<unsigned char> scratch;  // where read-backs land
    // The fence that stands for a recorded one.
    void* fence(void* recorded);
  };
  using Step = std::function<void(Names&)>;

  // Used by the hooks.
  void keep(const char* name, Step step, size_t bytes = 0);
  void refuse(const char* name);

 private:
  struct Call {
    const char* name;
    Step step;
  };
  std::vector<Call> m_calls;
  std::vector<std::string> m_unreplayable;
  size_t m_dataBytes = 0;
  std::unique_ptr<Names> m_names;
};
