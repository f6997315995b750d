// The test interface's check of what each draw hands the GPU: its float
// vertex inputs over the vertices it draws and the float constants of its
// shader programs, each finite and within kDrawInputBound.
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/d3d9_gl/gl_device.h"

namespace platform {
namespace gl {

namespace {

std::atomic<bool> g_checking{false};
std::mutex g_checkLock;
test::DrawInputCheck g_check;

bool acceptable(float value) { return std::isfinite(value) && std::fabs(value) <= test::kDrawInputBound; }

// The first of `count` registers of four floats that holds a bad value, or
// -1.
int badRegister(const float (*registers)[4], size_t count) {
  for (size_t r = 0; r < count; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!acceptable(registers[r][c])) return int(r);
    }
  }
  return -1;
}

}  // namespace

namespace test {

void checkDrawInputs(bool on) {
  std::lock_guard<std::mutex> g(g_checkLock);
  g_check = DrawInputCheck();
  g_checking.store(on);
}

DrawInputCheck drawInputCheck() {
  std::lock_guard<std::mutex> g(g_checkLock);
  return g_check;
}

}  // namespace test

void Device9::checkDrawInputs(int64_t first, uint32_t count) const {
  if (!g_checking.load()) return;
  std::string bad;
  if (m_declaration) {
    for (const D3DVERTEXELEMENT9& e : m_declaration->elements()) {
      // D3DDECLTYPE_FLOAT1 to D3DDECLTYPE_FLOAT4.
      if (e.Type > D3DDECLTYPE_FLOAT4 || e.Stream >= 16 || !bad.empty()) continue;
      const Stream& stream = m_streams[e.Stream];
      if (!stream.buffer || stream.stride == 0 || first < 0) continue;
      const BufferStore& store = stream.buffer->store();
      const uint32_t floats = e.Type + 1u;
      for (int64_t v = first; v < first + int64_t(count) && bad.empty(); ++v) {
        const uint64_t at = stream.offset + uint64_t(v) * stream.stride + e.Offset;
        if (at + floats * 4u > store.length()) break;
        for (uint32_t k = 0; k < floats; ++k) {
          float value;
          std::memcpy(&value, store.bytes() + at + 4u * k, sizeof value);
          if (acceptable(value)) continue;
          bad = "vertex " + std::to_string(v) + " input of usage " + std::to_string(e.Usage) +
                " index " + std::to_string(e.UsageIndex) + " holds " + std::to_string(value);
          break;
        }
      }
    }
  }
  if (bad.empty() && m_program && (runningVertexShader() || runningPixelShader())) {
    const ShaderConstants& c = *m_state.constants;
    const int vertex = badRegister(c.vertex, m_program->shader.elements[kVertexFloats].size());
    const int pixel = badRegister(c.pixel, m_program->shader.elements[kPixelFloats].size());
    if (vertex >= 0) bad = "vertex constant c" + std::to_string(vertex);
    if (bad.empty() && pixel >= 0) bad = "pixel constant c" + std::to_string(pixel);
    if (!bad.empty()) {
      const VertexShader9* vs = runningVertexShader();
      const PixelShader9* ps = runningPixelShader();
      bad += " of the programs of shaders " + std::to_string(vs ? vs->code().id : 0) + " and " +
             std::to_string(ps ? ps->code().id : 0);
    }
  }
  std::lock_guard<std::mutex> g(g_checkLock);
  ++g_check.draws;
  if (bad.empty()) return;
  if (++g_check.badDraws == 1) g_check.first = bad;
}

}  // namespace gl
}  // namespace platform
