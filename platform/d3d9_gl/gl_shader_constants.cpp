// Stamping the shader constants and sending the changed ones.
#include "platform/d3d9_gl/gl_shader_constants.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <string>

namespace platform {
namespace gl {

namespace {

const char* const kArrayNames[kConstantArrays] = {"vc", "vi", "vb", "pc", "pi", "pb"};
const uint32_t kArraySizes[kConstantArrays] = {
    kDeviceVertexConstants, kDeviceIntConstants, kDeviceBoolConstants,
    32, kDeviceIntConstants, kDeviceBoolConstants};

}  // namespace

void bindShaderUniforms(uint32_t id, ShaderUniforms& uniforms) {
  for (uint32_t a = 0; a < kConstantArrays; ++a) {
    std::vector<int>& elements = uniforms.elements[a];
    elements.clear();
    GLint first = glGetUniformLocation(id, (std::string(kArrayNames[a]) + "[0]").c_str());
    if (first < 0) continue;
    // The array as the linker kept it: elements past the last one used are
    // gone and answer -1.
    for (uint32_t i = 0; i < kArraySizes[a]; ++i) {
      const std::string name = std::string(kArrayNames[a]) + "[" + std::to_string(i) + "]";
      const GLint location = i == 0 ? first : glGetUniformLocation(id, name.c_str());
      if (location < 0) break;
      elements.push_back(location);
    }
  }
  for (int n = 0; n < 16; ++n) {
    const GLint sampler = glGetUniformLocation(id, ("ps" + std::to_string(n)).c_str());
    if (sampler >= 0) glUniform1i(sampler, n);
  }
}

ConstantUploads::ConstantUploads() {
  for (uint32_t a = 0; a < kConstantArrays; ++a) m_stamps[a].stamp.assign(kArraySizes[a], 0);
}

void ConstantUploads::changed(ConstantArray array, uint32_t start, uint32_t count) {
  Stamps& s = m_stamps[array];
  const uint32_t end = std::min<uint32_t>(start + count, uint32_t(s.stamp.size()));
  if (start >= end) return;
  const uint32_t now = ++m_clock;
  std::fill(s.stamp.begin() + start, s.stamp.begin() + end, now);
  if (s.low == s.high) {
    s.low = start;
    s.high = end;
  } else {
    s.low = std::min(s.low, start);
    s.high = std::max(s.high, end);
  }
  s.latest = now;
}

void ConstantUploads::changedAll() {
  for (uint32_t a = 0; a < kConstantArrays; ++a) {
    changed(ConstantArray(a), 0, uint32_t(m_stamps[a].stamp.size()));
  }
}

void ConstantUploads::upload(const ShaderConstants& values, ShaderUniforms& program) {
  for (uint32_t a = 0; a < kConstantArrays; ++a) {
    const std::vector<int>& elements = program.elements[a];
    Stamps& s = m_stamps[a];
    if (elements.empty() || s.latest <= program.seen[a]) continue;
    uint32_t low = s.low, high = s.high;
    if (s.last != &program || program.seen[a] == 0) {
      // Another program had the registers since: those changed after this
      // one last got them.
      low = uint32_t(s.stamp.size());
      high = 0;
      for (uint32_t r = 0; r < s.stamp.size(); ++r) {
        if (s.stamp[r] > program.seen[a]) {
          low = std::min(low, r);
          high = r + 1;
        }
      }
    }
    high = std::min<uint32_t>(high, uint32_t(elements.size()));
    if (low < high) send(values, ConstantArray(a), elements[low], low, high - low);
    program.seen[a] = s.latest;
    s.last = &program;
    s.low = s.high = 0;
  }
}

void ConstantUploads::send(const ShaderConstants& values, ConstantArray array,
                           int location, uint32_t first, uint32_t count) {
  ++m_uploads;
  switch (array) {
    case kVertexFloats: glUniform4fv(location, GLsizei(count), values.vertex[first]); break;
    case kPixelFloats: glUniform4fv(location, GLsizei(count), values.pixel[first]); break;
    case kVertexInts: glUniform4iv(location, GLsizei(count), values.vertexInt[first]); break;
    case kPixelInts: glUniform4iv(location, GLsizei(count), values.pixelInt[first]); break;
    case kVertexBools: glUniform1iv(location, GLsizei(count), &values.vertexBool[first]); break;
    case kPixelBools: glUniform1iv(location, GLsizei(count), &values.pixelBool[first]); break;
    default: break;
  }
}

}  // namespace gl
}  // namespace platform
