// The passes of a frame, for whoever times or checks them (the log of the
// debug switch "frame_pass_log", frame_pass_log.h; a benchmark; a test):
// the render core and the world open a scope around each pass as it runs,
// and the observer set (by that log or through the test interface below)
// hears each scope begin and end. Passes nest: the shadow receivers, the
// sky and the rain are drawn inside the scene (and inside the mirror's view
// of it). Without an observer a scope costs one load and one branch.
#pragma once

#include <cstdint>

enum class FramePass : uint8_t {
  kMirror,        // the water's reflection drawn into "ProcMirror"
  kShadowAtlas,   // the soft shadows' casters into the shadow targets
  kScene,         // the scene through the camera
  kShadowReceive, // the shadow atlas laid over a receiver
  kSky,           // the sky dome
  kRain,          // the rain's drops and splashes
  kDepth,         // the depth-of-field depth pass into the back buffer's alpha
  kHdrCopy,       // the back buffer's copy into "ProcHDR3"
  kBloom,         // the bloom's blurs and bright pass
  kDepthOfField,  // the depth of field's blurs and Poisson pass
  kInterface,     // the 2D interface over the frame
};
constexpr int kFramePassCount = 11;

// The pass's name as tables print it ("scene", "shadow atlas", ...).
const char* framePassName(FramePass pass);

class FramePassObserver {
 public:
  virtual ~FramePassObserver() = default;
  virtual void passBegins(FramePass pass) = 0;
  virtual void passEnds(FramePass pass) = 0;
};

namespace frame_passes {
extern FramePassObserver* g_observer;
}  // namespace frame_passes

// Tells the observer (when one is set) that the pass begins, and at the
// end of the scope that it ends; an observer set or taken away meanwhile
// hears neither end.
class FramePassScope {
 public:
  explicit FramePassScope(FramePass pass) : m_pass(pass), m_observer(frame_passes::g_observer) {
    if (m_observer) m_observer->passBegins(pass);
  }
  ~FramePassScope() {
    if (m_observer && m_observer == frame_passes::g_observer) m_observer->passEnds(m_pass);
  }
  FramePassScope(const FramePassScope&) = delete;
  FramePassScope& operator=(const FramePassScope&) = delete;

 private:
  FramePass m_pass;
  FramePassObserver* m_observer;
};

namespace render_test {
// Sets the observer of every pass from now on (null: none).
void setFramePassObserver(FramePassObserver* observer);
}  // namespace render_test
