// A recording layer over the GL entry points that the OpenGL Direct3D device
// calls, for the tests that count a draw's GL calls and the baseline of the
// frame benchmark: while a recording runs, every call of those entry points
// still goes to the driver, and is kept with its arguments and copies of
// the data it hands over (uniform values, buffer and texture bytes), so
// that the same calls can be made again later straight to the driver,
// without the device, or weighed for what they change (gl_state_model.h).
// The layer swaps libepoxy's entry pointers while it records and puts them
// back when it stops, so calls outside a recording cost nothing more; what
// libepoxy's resolver asks GL on an entry point's first call is not kept.
//
// A replay makes again what the recorded calls made within the recording
// (framebuffers, fences) under names of its own; a fence the recording
// waited on without making it (a frame waits on the fence of a frame some
// frames before) is stood in for by a fence of an earlier replay, as many
// replays back as the device keeps fences. A call whose pointer argument
// the layer does not know how to copy (a program build, a name made outside
// the framebuffers) is counted and named in `unreplayable()`, and makes the
// recording unfit for a replay.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // The entry points of the kept calls, in order.
  std::vector<std::string> names() const;
  // A recording of the calls that change GL state: a call that sets what
  // GL holds already, or only asks GL something, is left out. It is made
  // to be replayed after the recording itself or a replay of it, so the
  // state at its start is the state the recording ends in.
  std::unique_ptr<GlRecording> withoutRedundantCalls() const;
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

  // A call as the layer kept it: its arguments as words (integers as
  // they are, floats by their bits), and the bytes or names it handed over
  // through a pointer, where those matter to the state it sets.
  struct Call {
    const char* name;
    Step step;
    size_t bytes;
    std::vector<uint64_t> args;
    std::vector<uint8_t> data;
    // Counted but neither kept for a replay nor known in its arguments.
    bool refused = false;
  };

  // Used by the hooks.
  void keep(const char* name, Step step, size_t bytes = 0, std::vector<uint64_t> args = {},
            std::vector<uint8_t> data = {});
  void refuse(const char* name);

 private:
  std::vector<Call> m_calls;
  std::vector<std::string> m_unreplayable;
  size_t m_dataBytes = 0;
  std::unique_ptr<Names> m_names;
};
