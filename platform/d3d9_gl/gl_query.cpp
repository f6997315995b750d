// Event queries of the OpenGL device and the bound on waiting for them.
#include "platform/d3d9_gl/gl_query.h"

#include <epoxy/gl.h>

#include <cstring>
#include <string>

namespace platform {
namespace gl {

namespace {

std::atomic<int>& neverReached() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace

namespace test {
void neverReachNextEvents(int count) { neverReached().store(count > 0 ? count : 0); }
}  // namespace test

Query9::Query9(std::shared_ptr<Context> context, D3DQUERYTYPE type,
               std::shared_ptr<GpuStall> stall)
    : Resource(std::move(context)), m_type(type), m_stall(std::move(stall)) {}

Query9::~Query9() {
  if (m_fence) glDeleteSync(static_cast<GLsync>(m_fence));
}

HRESULT Query9::Issue(uint32_t flags) {
  context().makeCurrent();
  if (!(flags & D3DISSUE_END)) return D3D_OK;
  if (m_fence) glDeleteSync(static_cast<GLsync>(m_fence));
  m_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  m_waitedMs = 0;
  int held = neverReached().load();
  m_neverReached = false;
  while (held > 0 && !neverReached().compare_exchange_weak(held, held - 1)) {
  }
  if (held > 0) m_neverReached = true;
  return D3D_OK;
}

HRESULT Query9::waitedInVain() {
  m_waitedMs += kEventPollWaitMs;
  if (m_waitedMs < kEventWaitBoundMs) return S_FALSE;
  // Said by the query that gave up; the others of the device only answer.
  if (!m_stall->stalled.exchange(true)) {
    report("OpenGL device: the GPU has not reached an event query in " +
           std::to_string(kEventWaitBoundMs / 1000) + " s; the device counts as lost");
  }
  return D3DERR_DEVICELOST;
}

HRESULT Query9::GetData(void* data, uint32_t size, uint32_t flags) {
  // A size of 0 only polls; a buffer must hold the whole BOOL.
  if (size != 0 && (!data || size < GetDataSize())) return D3DERR_INVALIDCALL;
  if (m_stall->stalled.load()) return D3DERR_DEVICELOST;
  context().makeCurrent();
  if (m_fence) {
    // A flushed poll waits a little for the commands in the driver, asleep:
    // callers poll in a loop until the event is reached, and a loop of bare
    // polls keeps a processor busy and the driver's lock taken while the
    // commands are drawn. An unflushed poll only asks.
    const bool flush = (flags & D3DGETDATA_FLUSH) != 0;
    if (m_neverReached) return flush ? waitedInVain() : S_FALSE;
    const GLuint64 waitNanoseconds = flush ? GLuint64(kEventPollWaitMs) * 1000000u : 0u;
    const GLenum state = glClientWaitSync(static_cast<GLsync>(m_fence),
                                          flush ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, waitNanoseconds);
    if (state == GL_TIMEOUT_EXPIRED) return flush ? waitedInVain() : S_FALSE;
    if (state == GL_WAIT_FAILED) return D3DERR_DEVICELOST;
    glDeleteSync(static_cast<GLsync>(m_fence));
    m_fence = nullptr;
  }
  // The event was reached: the answer is TRUE.
  if (size != 0) {
    const uint32_t reached = 1;
    std::memcpy(data, &reached, sizeof reached);
  }
  return S_OK;
}

}  // namespace gl
}  // namespace platform
