// The GPU's timeline and the bound on every wait for it (see
// gl_timeline.h).
#include "platform/d3d9_gl/gl_timeline.h"

#include <epoxy/gl.h>

#include <atomic>

#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9_gl/gl_context.h"

namespace platform {
namespace gl {

namespace {

std::atomic<bool> g_held{false};
std::atomic<uint32_t> g_boundMs{0};

GLsync syncOf(void* sync) { return static_cast<GLsync>(sync); }

}  // namespace

namespace test {
void holdGpu(bool on) { g_held.store(on); }
void setWaitBoundMs(uint32_t ms) { g_boundMs.store(ms); }
}  // namespace test

uint32_t waitBoundMs() {
  const uint32_t set = g_boundMs.load();
  return set ? set : kEventWaitBoundMs;
}

GpuTimeline& gpuTimeline() {
  // Lives as long as the process's context, which is never destroyed.
  static GpuTimeline& timeline = *new GpuTimeline();
  return timeline;
}

void GpuTimeline::mark() {
  // A driver that queues groups without end would block inside any later
  // call once its queue is full, for as long as the oldest takes: the
  // oldest is waited for here instead, within the bound.
  if (m_fences.size() >= kMostGroupsInFlight && !m_stalled) {
    retirePassed();
    if (m_fences.size() >= kMostGroupsInFlight) waitOldest("the oldest group of draws in flight");
  }
  GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  if (sync) m_fences.push_back({m_current, sync});
  ++m_current;
}

void GpuTimeline::retirePassed() {
  while (!m_fences.empty()) {
    if (g_held.load()) return;
    const GLenum state = glClientWaitSync(syncOf(m_fences.front().sync), 0, 0);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return;
    m_passed = m_fences.front().group;
    glDeleteSync(syncOf(m_fences.front().sync));
    m_fences.pop_front();
    m_waitedMs = 0;
  }
}

bool GpuTimeline::passed(uint64_t group) {
  if (group <= m_passed) return true;
  retirePassed();
  // Groups between fences (a fence that could not be made) pass with the
  // next one reached.
  return group <= m_passed || (m_fences.empty() && group < m_current);
}

GpuTimeline::Slice GpuTimeline::waitSlice() {
  const GLenum state =
      g_held.load() ? GLenum(GL_TIMEOUT_EXPIRED)
                    : glClientWaitSync(syncOf(m_fences.front().sync), GL_SYNC_FLUSH_COMMANDS_BIT,
                                       GLuint64(kWaitSliceMs) * 1000000u);
  if (state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED) {
    m_passed = m_fences.front().group;
    glDeleteSync(syncOf(m_fences.front().sync));
    m_fences.pop_front();
    m_waitedMs = 0;
    return Slice::kPassed;
  }
  return state == GL_WAIT_FAILED ? Slice::kFailed : Slice::kRanOut;
}

bool GpuTimeline::waitOldest(const char* what) {
  const uint32_t bound = waitBoundMs();
  while (!m_stalled) {
    const Slice slice = waitSlice();
    if (slice == Slice::kPassed) return true;
    if (slice == Slice::kFailed) break;
    m_waitedMs += kWaitSliceMs;
    if (m_waitedMs >= bound) break;
  }
  giveUp(what);
  return false;
}

bool GpuTimeline::reach(uint64_t group, const char* what) {
  if (group <= m_passed) return true;
  if (m_stalled) return false;
  if (group >= m_current) mark();
  retirePassed();
  while (group > m_passed && !m_fences.empty()) {
    if (!waitOldest(what)) return false;
  }
  return true;
}

void GpuTimeline::giveUp(const std::string& what) {
  if (m_stalled) return;
  m_stalled = true;
  ++m_stalls;
  countGpuStall(false);
  report("OpenGL device: the GPU has not reached " + what + " in " +
         std::to_string(waitBoundMs() / 1000) + " s; the device counts as lost");
  const std::vector<DrawRecord> last = m_draws.last();
  report("OpenGL device: the last " + std::to_string(last.size()) +
         " draws handed to the GPU, oldest first:");
  for (const DrawRecord& d : last) report("OpenGL device:   " + d.text());
}

bool GpuTimeline::waitAll(uint32_t boundMs) {
  uint32_t waited = 0;
  while (!m_fences.empty()) {
    const Slice slice = waitSlice();
    if (slice == Slice::kPassed) continue;
    waited += kWaitSliceMs;
    if (slice == Slice::kFailed || waited >= boundMs) return false;
  }
  return true;
}

bool GpuTimeline::cameBack() {
  if (!m_stalled) return true;
  retirePassed();
  // A GPU that was only slow finishes what it was given soon: it is waited
  // for once, within the bound, before a stall counts as one it does not
  // come back from; later asks only look.
  if (!m_fences.empty() && !m_waitedForReturn) {
    m_waitedForReturn = true;
    waitAll(waitBoundMs());
  }
  if (!m_fences.empty()) return false;
  m_waitedForReturn = false;
  m_stalled = false;
  m_waitedMs = 0;
  ++m_recoveries;
  countGpuStall(true);
  report("OpenGL device: the GPU has come back from its stall; a device can be made again");
  return true;
}

}  // namespace gl
}  // namespace platform
