// Queries of the OpenGL device. An event is a GL fence; a timestamp is a
// GL timestamp query (glQueryCounter, nanoseconds of the GL clock) with a
// fence behind it; the frequency of timestamps is the GL clock's, 10^9 a
// second, known at once; a disjoint bracket answers FALSE, since the GL
// clock never jumps, once the commands before its end have run. Each
// answers once the fence behind its last end is reached. The first flushed
// poll after an issue hands the commands to the driver without waiting (a
// timestamp's issue and that poll mark where a pass ends); later flushed
// polls wait up to kEventPollWaitMs for the fence in the driver, asleep. A
// GPU that has not passed a fence after kEventWaitBoundMs of such waiting
// is taken for one that never will: the GPU's timeline (gl_timeline.h)
// gives up on it, once for every query and device, and every device counts
// as lost from then on, so their callers stop waiting and take their
// lost-device path instead of hanging.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3d9_gl/gl_resource.h"
#include "platform/d3d9_gl/gl_timeline.h"

namespace platform {
namespace gl {

// How long one flushed poll waits for the GPU (the flushed polls of one
// issue wait kEventWaitBoundMs in all before the GPU is given up on).
constexpr uint32_t kEventPollWaitMs = 1;

class Query9 : public Resource<IDirect3DQuery9> {
 public:
  Query9(std::shared_ptr<Context> context, D3DQUERYTYPE type);
  ~Query9() override;
  D3DQUERYTYPE GetType() override { return m_type; }
  uint32_t GetDataSize() override;
  HRESULT Issue(uint32_t flags) override;
  // S_FALSE while the GPU has not passed the fence, S_OK once it has,
  // D3DERR_DEVICELOST once the GPU counts as stalled.
  HRESULT GetData(void* data, uint32_t size, uint32_t flags) override;

 private:
  // Waits for the fence as the flags say: S_OK once reached (the fence is
  // gone), S_FALSE before, D3DERR_DEVICELOST when the wait gave up.
  HRESULT reached(uint32_t flags);
  // A flushed wait ran out: counts it, and gives up on the GPU past the
  // bound. S_FALSE, or D3DERR_DEVICELOST when it gave up.
  HRESULT waitedInVain();

  D3DQUERYTYPE m_type;
  void* m_fence = nullptr;
  uint32_t m_timer = 0;     // the GL query of a timestamp
  bool m_building = false;  // a disjoint bracket between its begin and its end
  bool m_flushed = false;   // a flushed poll handed the commands to the driver
  uint64_t m_value = 0;     // the answer once known
  // Milliseconds the flushed polls have waited for the current fence.
  uint32_t m_waitedMs = 0;
  // The test interface made this fence one the GPU never reaches.
  bool m_neverReached = false;
};

namespace test {
// The next `count` queries issued by any OpenGL device are never reached:
// each of their flushed polls answers as a wait that ran out, at once, so
// their device passes its wait bound after kEventWaitBoundMs /
// kEventPollWaitMs polls without waiting that long.
void neverReachNextEvents(int count);
}  // namespace test

}  // namespace gl
}  // namespace platform
