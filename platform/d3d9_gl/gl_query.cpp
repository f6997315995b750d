// Queries of the OpenGL device and the bound on waiting for them (see
// gl_query.h).
#include "platform/d3d9_gl/gl_query.h"

#include <epoxy/gl.h>

#include <cstring>
#include <string>

#include "platform/d3d9/d3d9_query_rules.h"

namespace platform {
namespace gl {

namespace {

constexpr uint64_t kGlClockFrequency = 1000000000u;  // GL timestamps are nanoseconds

std::atomic<int>& neverReached() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace

namespace test {
void neverReachNextEvents(int count) { neverReached().store(count > 0 ? count : 0); }
}  // namespace test

Query9::Query9(std::shared_ptr<Context> context, D3DQUERYTYPE type)
    : Resource(std::move(context)), m_type(type) {
  if (m_type == D3DQUERYTYPE_TIMESTAMP) glGenQueries(1, &m_timer);
  if (m_type == D3DQUERYTYPE_TIMESTAMPFREQ) m_value = kGlClockFrequency;
}

Query9::~Query9() {
  if (m_fence) glDeleteSync(static_cast<GLsync>(m_fence));
  if (m_timer) glDeleteQueries(1, &m_timer);
}

uint32_t Query9::GetDataSize() { return d3d9::queryDataSize(m_type); }

HRESULT Query9::Issue(uint32_t flags) {
  if (!d3d9::queryIssueValid(m_type, flags)) return D3DERR_INVALIDCALL;
  context().makeCurrent();
  if (flags == D3DISSUE_BEGIN) {
    m_building = true;
    return D3D_OK;
  }
  m_building = false;
  if (m_type == D3DQUERYTYPE_TIMESTAMPFREQ) return D3D_OK;
  if (m_type == D3DQUERYTYPE_TIMESTAMP) glQueryCounter(m_timer, GL_TIMESTAMP);
  if (m_fence) glDeleteSync(static_cast<GLsync>(m_fence));
  m_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  m_flushed = false;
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
  if (m_waitedMs < waitBoundMs()) return S_FALSE;
  // Said by the query that gave up; the others only answer.
  gpuTimeline().giveUp("an event query");
  return D3DERR_DEVICELOST;
}

HRESULT Query9::reached(uint32_t flags) {
  if (!m_fence) return S_OK;
  // The first flushed poll after an issue hands the commands to the driver
  // and only asks; a later one waits a little for them, asleep: callers
  // poll in a loop until the query is reached, and a loop of bare polls
  // keeps a processor busy and the driver's lock taken while the commands
  // are drawn. An unflushed poll only asks, and counts nothing toward the
  // bound.
  const bool flush = (flags & D3DGETDATA_FLUSH) != 0;
  if (m_neverReached) return flush ? waitedInVain() : S_FALSE;
  GLuint64 waitNanoseconds = 0;
  bool waits = false;
  if (flush && !m_flushed) {
    glFlush();
    m_flushed = true;
  } else if (flush) {
    waitNanoseconds = GLuint64(kEventPollWaitMs) * 1000000u;
    waits = true;
  }
  const GLenum state = glClientWaitSync(static_cast<GLsync>(m_fence), 0, waitNanoseconds);
  if (state == GL_TIMEOUT_EXPIRED) return waits ? waitedInVain() : S_FALSE;
  if (state == GL_WAIT_FAILED) return D3DERR_DEVICELOST;
  glDeleteSync(static_cast<GLsync>(m_fence));
  m_fence = nullptr;
  return S_OK;
}

HRESULT Query9::GetData(void* data, uint32_t size, uint32_t flags) {
  // A size of 0 only polls; a buffer must hold the whole answer.
  const uint32_t needed = GetDataSize();
  if (size != 0 && (!data || size < needed)) return D3DERR_INVALIDCALL;
  if (gpuTimeline().stalled()) return D3DERR_DEVICELOST;
  // A bracket still open has no answer to wait for.
  if (m_building) return D3DERR_INVALIDCALL;
  context().makeCurrent();
  const bool waiting = m_fence != nullptr;
  const HRESULT state = reached(flags);
  if (state != S_OK) return state;
  if (waiting && m_type == D3DQUERYTYPE_TIMESTAMP) {
    // The fence behind the timestamp is reached, so its query is done.
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(m_timer, GL_QUERY_RESULT, &nanoseconds);
    m_value = nanoseconds;
  }
  if (size == 0) return S_OK;
  switch (m_type) {
    case D3DQUERYTYPE_EVENT: {
      // The event was reached: TRUE.
      const uint32_t yes = 1;
      std::memcpy(data, &yes, sizeof yes);
      break;
    }
    case D3DQUERYTYPE_TIMESTAMPDISJOINT: {
      const uint32_t disjoint = 0;
      std::memcpy(data, &disjoint, sizeof disjoint);
      break;
    }
    default:
      // A timestamp never issued answers 0.
      std::memcpy(data, &m_value, sizeof m_value);
      break;
  }
  return S_OK;
}

}  // namespace gl
}  // namespace platform
