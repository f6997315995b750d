// The OpenGL device's uniforms: the values the program's uniforms are made
// from (transforms, viewport, clip planes, material, lights, fog and the
// other render-state values), by the groups a setter marked, each sent only
// when the program holds another value at its location.
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

#include "platform/d3d9_gl/gl_device.h"

namespace platform {
namespace gl {

namespace {

// The inverse transpose of the upper 3 x 3 (the identity when singular).
void normalMatrix(const D3DMATRIX& m, float out[9]) {
  const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
  const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
  const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (std::fabs(det) < 1e-20f) {
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(out, id, sizeof id);
    return;
  }
  const float k = 1.0f / det;
  // The inverse's rows, transposed: out holds the rows of (M^-1)^T, which
  // as a row-vector matrix takes normals to camera space.
  const float inv[9] = {(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k,
                        (f * g - d * i) * k, (a * i - c * g) * k, (c * d - a * f) * k,
                        (d * h - e * g) * k, (b * g - a * h) * k, (a * e - b * d) * k};
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 3; ++col) out[r * 3 + col] = inv[col * 3 + r];
  }
}

// The uniform setters: each value goes to GL only when it is not what the
// program holds at that location.
void uniform1f(Program& p, GLint location, float x) {
  if (location >= 0 && p.values.change(location, &x, sizeof x)) glUniform1f(location, x);
}

void uniform2f(Program& p, GLint location, float x, float y) {
  const float v[2] = {x, y};
  if (location >= 0 && p.values.change(location, v, sizeof v)) glUniform2f(location, x, y);
}

void uniform3f(Program& p, GLint location, float x, float y, float z) {
  const float v[3] = {x, y, z};
  if (location >= 0 && p.values.change(location, v, sizeof v)) glUniform3f(location, x, y, z);
}

void uniform4f(Program& p, GLint location, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  if (location >= 0 && p.values.change(location, v, sizeof v)) glUniform4f(location, x, y, z, w);
}

void uniform3fv(Program& p, GLint location, GLsizei count, const float* v) {
  if (location >= 0 && p.values.change(location, v, size_t(count) * 12)) {
    glUniform3fv(location, count, v);
  }
}

void uniform4fv(Program& p, GLint location, GLsizei count, const float* v) {
  if (location >= 0 && p.values.change(location, v, size_t(count) * 16)) {
    glUniform4fv(location, count, v);
  }
}

void uniformMatrix3(Program& p, GLint location, const float* v) {
  if (location >= 0 && p.values.change(location, v, 36)) {
    glUniformMatrix3fv(location, 1, GL_FALSE, v);
  }
}

void uniformMatrix4(Program& p, GLint location, GLsizei count, const float* v) {
  if (location >= 0 && p.values.change(location, v, size_t(count) * 64)) {
    glUniformMatrix4fv(location, count, GL_FALSE, v);
  }
}

void colour(Program& p, GLint location, D3DCOLOR c) {
  uniform4f(p, location, float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
            float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
}

void colour(Program& p, GLint location, const D3DCOLORVALUE& c) {
  uniform4f(p, location, c.r, c.g, c.b, c.a);
}

float stateFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

void Device9::setUniforms(Program& program, uint32_t groups) {
  Program& p = program;
  const ProgramUniforms& u = program.uniforms;
  const uint32_t* rs = m_state.renderStates;
  const D3DMATRIX& view = m_state.transform(D3DTS_VIEW);
  if (groups & kDirtyTransforms) {
    const D3DMATRIX& world = m_state.transform(D3DTS_WORLD);
    const D3DMATRIX worldView = multiplyMatrices(world, view);
    // Each matrix goes as its rows: GL's columns, so `M * v` in the program
    // is Direct3D's `v * M`.
    uniformMatrix4(p, u.world, 1, &world.m[0][0]);
    uniformMatrix4(p, u.worldView, 1, &worldView.m[0][0]);
    uniformMatrix4(p, u.projection, 1, &m_state.transform(D3DTS_PROJECTION).m[0][0]);
    if (u.normalMatrix >= 0) {
      float n[9];
      normalMatrix(worldView, n);
      uniformMatrix3(p, u.normalMatrix, n);
    }
    if (u.texMatrix >= 0) {
      float t[8][16];
      for (uint32_t i = 0; i < 8; ++i) {
        std::memcpy(t[i], &m_state.transform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + i)).m[0][0],
                    64);
      }
      uniformMatrix4(p, u.texMatrix, 8, &t[0][0]);
    }
  }
  if (groups & kDirtyViewportValues) {
    const D3DVIEWPORT9& vp = m_state.viewport;
    uniform4f(p, u.viewport, float(vp.X), float(vp.Y), float(vp.Width), float(vp.Height));
    uniform2f(p, u.depthRange, vp.MinZ, vp.MaxZ);
  }
  if ((groups & kDirtyClipPlanes) && u.clipPlane >= 0) {
    float planes[6][4] = {};
    for (size_t i = 0; i < 6 && i * 4 + 4 <= m_state.clipPlanes.size(); ++i) {
      std::memcpy(planes[i], &m_state.clipPlanes[i * 4], 16);
    }
    uniform4fv(p, u.clipPlane, 6, &planes[0][0]);
  }
  if (groups & kDirtyMaterial) {
    const D3DMATERIAL9& mat = m_state.material;
    colour(p, u.matDiffuse, mat.Diffuse);
    colour(p, u.matAmbient, mat.Ambient);
    colour(p, u.matSpecular, mat.Specular);
    colour(p, u.matEmissive, mat.Emissive);
    uniform1f(p, u.matPower, mat.Power);
  }
  if ((groups & kDirtyLights) && u.lightDiffuse >= 0) {
    float diffuse[8][4] = {}, specular[8][4] = {}, ambient[8][4] = {};
    float position[8][3] = {}, direction[8][3] = {}, attenuation[8][4] = {}, spot[8][3] = {};
    uint32_t n = 0;
    for (const auto& entry : m_state.lights) {
      if (!entry.second.enabled || n == kFfpLights) continue;
      const D3DLIGHT9& l = entry.second.light;
      std::memcpy(diffuse[n], &l.Diffuse, 16);
      std::memcpy(specular[n], &l.Specular, 16);
      std::memcpy(ambient[n], &l.Ambient, 16);
      // Lights are given in world space and lit in camera space.
      for (int j = 0; j < 3; ++j) {
        position[n][j] = l.Position.x * view.m[0][j] + l.Position.y * view.m[1][j] +
                         l.Position.z * view.m[2][j] + view.m[3][j];
        direction[n][j] = l.Direction.x * view.m[0][j] + l.Direction.y * view.m[1][j] +
                          l.Direction.z * view.m[2][j];
      }
      attenuation[n][0] = l.Range > 0.0f ? l.Range : 3.4e38f;
      attenuation[n][1] = l.Attenuation0;
      attenuation[n][2] = l.Attenuation1;
      attenuation[n][3] = l.Attenuation2;
      spot[n][0] = std::cos(l.Theta * 0.5f);
      spot[n][1] = std::cos(l.Phi * 0.5f);
      spot[n][2] = l.Falloff;
      ++n;
    }
    uniform4fv(p, u.lightDiffuse, 8, &diffuse[0][0]);
    uniform4fv(p, u.lightSpecular, 8, &specular[0][0]);
    uniform4fv(p, u.lightAmbient, 8, &ambient[0][0]);
    uniform3fv(p, u.lightPosition, 8, &position[0][0]);
    uniform3fv(p, u.lightDirection, 8, &direction[0][0]);
    uniform4fv(p, u.lightAttenuation, 8, &attenuation[0][0]);
    uniform3fv(p, u.lightSpot, 8, &spot[0][0]);
  }
  if (groups & kDirtyStateValues) {
    colour(p, u.ambient, rs[D3DRS_AMBIENT]);
    uniform3f(p, u.fog, stateFloat(rs[D3DRS_FOGSTART]), stateFloat(rs[D3DRS_FOGEND]),
              stateFloat(rs[D3DRS_FOGDENSITY]));
    colour(p, u.fogColor, rs[D3DRS_FOGCOLOR]);
    colour(p, u.tFactor, rs[D3DRS_TEXTUREFACTOR]);
    uniform1f(p, u.alphaRef, float(rs[D3DRS_ALPHAREF] & 0xFF));
  }
  checkError("setUniforms");
}

}  // namespace gl
}  // namespace platform
