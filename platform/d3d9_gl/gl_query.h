// Event queries of the OpenGL device: a GL fence issued at the end of the
// commands so far, polled until the GPU has passed it. A flushed poll waits
// a moment for the GPU; a GPU that has not passed the fence after
// kEventWaitBoundMs of such waiting is taken for one that never will: the
// query's device reports it once and counts as lost from then on, so its
// callers stop waiting and take their lost-device path instead of hanging.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/d3d9_gl/gl_resource.h"

namespace platform {
namespace gl {

// How long the flushed polls of one issued event wait in all before the
// device counts as lost.
constexpr uint32_t kEventWaitBoundMs = 10000;
// How long one flushed poll waits for the GPU.
constexpr uint32_t kEventPollWaitMs = 1;

// What a device shares with its event queries: set when one of them gave
// up on the GPU.
struct GpuStall {
  std::atomic<bool> stalled{false};
};

class Query9 : public Resource<IDirect3DQuery9> {
 public:
  Query9(std::shared_ptr<Context> context, D3DQUERYTYPE type, std::shared_ptr<GpuStall> stall);
  ~Query9() override;
  D3DQUERYTYPE GetType() override { return m_type; }
  // An event query's data is a BOOL.
  uint32_t GetDataSize() override { return 4; }
  HRESULT Issue(uint32_t flags) override;
  // S_FALSE while the GPU has not passed the event, S_OK once it has,
  // D3DERR_DEVICELOST once the device's GPU counts as stalled.
  HRESULT GetData(void* data, uint32_t size, uint32_t flags) override;

 private:
  // The flushed wait ran out: counts it, and gives up on the GPU past the
  // bound. S_FALSE, or D3DERR_DEVICELOST when it gave up.
  HRESULT waitedInVain();

  D3DQUERYTYPE m_type;
  std::shared_ptr<GpuStall> m_stall;
  void* m_fence = nullptr;
  // Milliseconds the flushed polls have waited for the current fence.
  uint32_t m_waitedMs = 0;
  // The test interface made this fence one the GPU never reaches.
  bool m_neverReached = false;
};

namespace test {
// The next `count` events issued by any OpenGL device are never reached:
// their flushed polls answer as waits that ran out, at once, so their
// device passes its wait bound after kEventWaitBoundMs / kEventPollWaitMs
// polls without waiting that long.
void neverReachNextEvents(int count);
}  // namespace test

}  // namespace gl
}  // namespace platform
