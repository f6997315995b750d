// Runs translated shader parts on the headless GL 3.3 context: a vertex
// part once for one vertex, its outputs caught by transform feedback, and a
// pixel part over a small float (RGBA32F) target whose pixels are read
// back. The harness writes around a part what the device writes (the
// varyings and globals of the contract, `d3d_finite`, a main calling
// d3dShaderMain) and leaves the context's bindings at their defaults
// afterwards.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9_gl/gl_context.h"
#include "platform/shaders/gl_ffp_source.h"
#include "platform/shaders/gl_shader_translator.h"

namespace shader_harness {

using Vec4 = std::array<float, 4>;

// Constants and inputs of one run.
struct Registers {
  std::vector<Vec4> floats;                  // c0.. in order
  std::vector<std::array<int32_t, 4>> ints;  // i0..
  std::vector<bool> bools;                   // b0..
  std::vector<Vec4> attributes;              // v0.. (vertex), by location
};

struct VertexResult {
  Vec4 pos{}, diffuse{}, specular{};
  Vec4 tex[8]{};
  float fog = 0, pointSize = 0;
};

// A texture bound to a sampler unit for a pixel run.
struct Texture {
  unsigned unit = 0;
  GLenum target = GL_TEXTURE_2D;
  GLuint name = 0;
};

// What a pixel run feeds its part: the varyings at the pixel's centre
// (texture coordinates change by `texDx`/`texDy` per pixel when given).
struct PixelInputs {
  Vec4 diffuse{}, specular{};
  Vec4 tex[8]{};
  Vec4 texDx[8]{}, texDy[8]{};
  bool interpolated = false;  // false: every pixel gets exactly `tex`
  float depth = 0.25f;
  unsigned width = 1, height = 1;
};

struct PixelResult {
  Vec4 color[4]{};  // oC0..oC3 at the pixel read
  float depth = 0;
  bool killed = false;
};

constexpr float kUnwritten = -1234.5f;

inline GLuint compile(GLenum type, const std::string& text, std::string& log) {
  GLuint s = glCreateShader(type);
  const char* p = text.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[4096] = {};
    glGetShaderInfoLog(s, sizeof buffer, nullptr, buffer);
    log += buffer;
    log += "\n--- source ---\n" + text;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

inline bool link(GLuint program, std::string& log) {
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buffer[4096] = {};
    glGetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
    log += buffer;
  }
  return ok != 0;
}

// The context's state around a run: what the run depends on is set for it,
// and everything it touches is given back as it was afterwards, since the
// device's tests share the context and keep a shadow of what they set.
class StateGuard {
 public:
  StateGuard() {
    // An error an earlier user of the context left is not this run's.
    while (glGetError() != GL_NO_ERROR) {
    }
    for (size_t i = 0; i < kCaps.size(); ++i) {
      m_enabled[i] = glIsEnabled(kCaps[i]);
      glDisable(kCaps[i]);
    }
    glGetBooleanv(GL_COLOR_WRITEMASK, m_colourMask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (size_t i = 0; i < kPixelStore.size(); ++i) {
      glGetIntegerv(kPixelStore[i], &m_store[i]);
      glPixelStorei(
          kPixelStore[i],
          kPixelStore[i] == GL_PACK_ALIGNMENT || kPixelStore[i] == GL_UNPACK_ALIGNMENT ? 4 : 0);
    }
    for (size_t i = 0; i < kBindings.size(); ++i) glGetIntegerv(kBindings[i], &m_bindings[i]);
    glGetIntegeri_v(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 0, &m_feedback);
    glGetIntegerv(GL_VIEWPORT, m_viewport);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &m_activeTexture);
    for (GLuint unit = 0; unit < kUnits; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      for (size_t t = 0; t < kTargets.size(); ++t)
        glGetIntegerv(kTargetBindings[t], &m_textures[unit][t]);
      glGetIntegerv(GL_SAMPLER_BINDING, &m_samplers[unit]);
      glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    for (GLuint i = 0; i < kAttributes; ++i)
      glGetVertexAttribfv(i, GL_CURRENT_VERTEX_ATTRIB, m_attributes[i]);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }
  ~StateGuard() {
    for (size_t i = 0; i < kCaps.size(); ++i) {
      if (m_enabled[i])
        glEnable(kCaps[i]);
      else
        glDisable(kCaps[i]);
    }
    glColorMask(m_colourMask[0], m_colourMask[1], m_colourMask[2], m_colourMask[3]);
    for (size_t i = 0; i < kPixelStore.size(); ++i) glPixelStorei(kPixelStore[i], m_store[i]);
    for (GLuint i = 0; i < kAttributes; ++i) glVertexAttrib4fv(i, m_attributes[i]);
    for (GLuint unit = 0; unit < kUnits; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      for (size_t t = 0; t < kTargets.size(); ++t)
        glBindTexture(kTargets[t], GLuint(m_textures[unit][t]));
      glBindSampler(unit, GLuint(m_samplers[unit]));
    }
    glActiveTexture(GLenum(m_activeTexture));
    glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLuint(m_feedback));
    glUseProgram(GLuint(m_bindings[0]));
    glBindVertexArray(GLuint(m_bindings[1]));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_bindings[2]));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(m_bindings[3]));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_bindings[4]));
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, GLuint(m_bindings[5]));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(m_bindings[6]));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(m_bindings[7]));
  }
  StateGuard(const StateGuard&) = delete;
  StateGuard& operator=(const StateGuard&) = delete;

 private:
  static constexpr GLuint kUnits = 16, kAttributes = 16;
  static constexpr std::array<GLenum, 18> kCaps = {GL_BLEND,
                                                   GL_DEPTH_TEST,
                                                   GL_STENCIL_TEST,
                                                   GL_SCISSOR_TEST,
                                                   GL_CULL_FACE,
                                                   GL_POLYGON_OFFSET_FILL,
                                                   GL_COLOR_LOGIC_OP,
                                                   GL_SAMPLE_ALPHA_TO_COVERAGE,
                                                   GL_FRAMEBUFFER_SRGB,
                                                   GL_DEPTH_CLAMP,
                                                   GL_RASTERIZER_DISCARD,
                                                   GL_CLIP_DISTANCE0,
                                                   GL_CLIP_DISTANCE1,
                                                   GL_CLIP_DISTANCE2,
                                                   GL_CLIP_DISTANCE3,
                                                   GL_CLIP_DISTANCE4,
                                                   GL_CLIP_DISTANCE5,
                                                   GL_PRIMITIVE_RESTART};
  static constexpr std::array<GLenum, 8> kPixelStore = {
      GL_PACK_ALIGNMENT,   GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_ROWS,   GL_PACK_SKIP_PIXELS,
      GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
  static constexpr std::array<GLenum, 8> kBindings = {
      GL_CURRENT_PROGRAM,           GL_VERTEX_ARRAY_BINDING,
      GL_DRAW_FRAMEBUFFER_BINDING,  GL_READ_FRAMEBUFFER_BINDING,
      GL_ARRAY_BUFFER_BINDING,      GL_TRANSFORM_FEEDBACK_BUFFER_BINDING,
      GL_PIXEL_PACK_BUFFER_BINDING, GL_PIXEL_UNPACK_BUFFER_BINDING};
  static constexpr std::array<GLenum, 3> kTargets = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP,
                                                     GL_TEXTURE_3D};
  static constexpr std::array<GLenum, 3> kTargetBindings = {
      GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_CUBE_MAP, GL_TEXTURE_BINDING_3D};
  GLboolean m_enabled[kCaps.size()] = {};
  GLboolean m_colourMask[4] = {};
  GLint m_store[kPixelStore.size()] = {};
  GLint m_bindings[kBindings.size()] = {};
  GLint m_feedback = 0;
  GLint m_viewport[4] = {};
  GLint m_activeTexture = GL_TEXTURE0;
  GLint m_textures[kUnits][kTargets.size()] = {};
  GLint m_samplers[kUnits] = {};
  GLfloat m_attributes[kAttributes][4] = {};
};

class Harness {
 public:
  // False with the reason when no GL context can be made.
  bool ready(std::string& why) {
    m_context = platform::gl::Context::acquire(&why);
    if (!m_context) return false;
    m_context->makeCurrent();
    return true;
  }

  static std::string vertexSource(const std::string& part) {
    return "#version 330 core\n"
           "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\nout vec4 vTex[8];\n"
           "vec4 d3d_oPos;\nfloat d3d_oPts;\n" +
           std::string(platform::gl::finiteGuardSource(true)) + part +
           "out vec4 hPos;\nout float hPts;\n"
           "void main() {\n"
           "  d3d_oPos = vec4(-1234.5); d3d_oPts = -1234.5; vFog = -1234.5;\n"
           "  vDiffuse = vec4(-1234.5); vSpecular = vec4(-1234.5);\n"
           "  for (int i = 0; i < 8; ++i) vTex[i] = vec4(-1234.5);\n"
           "  d3dShaderMain();\n"
           "  hPos = d3d_oPos; hPts = d3d_oPts;\n"
           "  gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
           "}\n";
  }

  // Compiles the part as the harness wraps it; the log holds the reason.
  bool compiles(const platform::gl::TranslatedShader& shader, std::string& log) {
    const std::string text =
        shader.pixel ? pixelSource(shader.source, false) : vertexSource(shader.source);
    GLuint s = compile(shader.pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, text, log);
    if (s) glDeleteShader(s);
    return s != 0;
  }

  bool runVertex(const platform::gl::TranslatedShader& shader, const Registers& regs,
                 VertexResult& out, std::string& log) {
    StateGuard state;
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource(shader.source), log);
    if (!vs) return false;
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    static const char* kVaryings[] = {"hPos",    "vDiffuse", "vSpecular", "vTex[0]", "vTex[1]",
                                      "vTex[2]", "vTex[3]",  "vTex[4]",   "vTex[5]", "vTex[6]",
                                      "vTex[7]", "vFog",     "hPts"};
    glTransformFeedbackVaryings(program, 13, kVaryings, GL_INTERLEAVED_ATTRIBS);
    const bool linked = link(program, log);
    glDeleteShader(vs);
    if (!linked) {
      glDeleteProgram(program);
      return false;
    }
    glUseProgram(program);
    upload(program, "vc", "vi", "vb", regs);
    GLuint vao = 0, buffer = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    for (size_t i = 0; i < regs.attributes.size() && i < 16; ++i) {
      glVertexAttrib4fv(GLuint(i), regs.attributes[i].data());
    }
    float capture[46] = {};
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, sizeof capture, nullptr, GL_STATIC_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, 1);
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof capture, capture);
    const float* p = capture;
    auto take = [&p](Vec4& v) {
      for (float& c : v) c = *p++;
    };
    take(out.pos);
    take(out.diffuse);
    take(out.specular);
    for (Vec4& t : out.tex) take(t);
    out.fog = *p++;
    out.pointSize = *p++;
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glUseProgram(0);
    glDeleteProgram(program);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) log += "GL error " + std::to_string(error);
    return error == GL_NO_ERROR;
  }

  static std::string pixelSource(const std::string& part, bool interpolated) {
    const std::string q = interpolated ? "" : "flat ";
    return "#version 330 core\n" + q + "in vec4 vDiffuse;\n" + q + "in vec4 vSpecular;\n" + q +
           "in float vFog;\n" + q + "in vec4 vTex[8];\n" + "vec4 d3d_oC[4];\nfloat d3d_oDepth;\n" +
           std::string(platform::gl::finiteGuardSource(true)) + part +
           "layout(location = 0) out vec4 h0;\nlayout(location = 1) out vec4 h1;\n"
           "layout(location = 2) out vec4 h2;\nlayout(location = 3) out vec4 h3;\n"
           "layout(location = 4) out vec4 h4;\n"
           "void main() {\n"
           "  for (int i = 0; i < 4; ++i) d3d_oC[i] = vec4(-1234.5);\n"
           "  d3d_oDepth = gl_FragCoord.z;\n"
           "  d3dShaderMain();\n"
           "  h0 = d3d_oC[0]; h1 = d3d_oC[1]; h2 = d3d_oC[2]; h3 = d3d_oC[3];\n"
           "  h4 = vec4(d3d_oDepth, 0.0, 0.0, 1.0);\n"
           "}\n";
  }

  // Draws one triangle over a width x height float target and reads the
  // pixel (x, y).
  bool runPixel(const platform::gl::TranslatedShader& shader, const Registers& regs,
                const PixelInputs& in, const std::vector<Texture>& textures, unsigned x, unsigned y,
                PixelResult& out, std::string& log) {
    StateGuard state;
    const std::string q = in.interpolated ? "" : "flat ";
    const std::string vertex =
        "#version 330 core\n" + q + "out vec4 vDiffuse;\n" + q + "out vec4 vSpecular;\n" + q +
        "out float vFog;\n" + q + "out vec4 vTex[8];\n" +
        "uniform vec4 hDiffuse, hSpecular;\nuniform vec4 hTex[8], hTexDx[8], hTexDy[8];\n"
        "uniform vec2 hSize;\nuniform float hDepth;\n"
        "void main() {\n"
        "  vec2 c = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
        "  vec2 w = (c * 0.5 + 0.5) * hSize - vec2(0.5);\n"  // window position less the first
                                                             // centre
        "  gl_Position = vec4(c, hDepth * 2.0 - 1.0, 1.0);\n"
        "  vDiffuse = hDiffuse; vSpecular = hSpecular; vFog = 1.0;\n"
        "  for (int i = 0; i < 8; ++i) vTex[i] = hTex[i] + hTexDx[i] * w.x + hTexDy[i] * w.y;\n"
        "}\n";
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, log);
    GLuint fs = compile(GL_FRAGMENT_SHADER, pixelSource(shader.source, in.interpolated), log);
    if (!vs || !fs) {
      if (vs) glDeleteShader(vs);
      if (fs) glDeleteShader(fs);
      return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    const bool linked = link(program, log);
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (!linked) {
      glDeleteProgram(program);
      return false;
    }
    glUseProgram(program);
    upload(program, "pc", "pi", "pb", regs);
    glUniform4fv(glGetUniformLocation(program, "hDiffuse"), 1, in.diffuse.data());
    glUniform4fv(glGetUniformLocation(program, "hSpecular"), 1, in.specular.data());
    glUniform4fv(glGetUniformLocation(program, "hTex"), 8, in.tex[0].data());
    glUniform4fv(glGetUniformLocation(program, "hTexDx"), 8, in.texDx[0].data());
    glUniform4fv(glGetUniformLocation(program, "hTexDy"), 8, in.texDy[0].data());
    glUniform2f(glGetUniformLocation(program, "hSize"), float(in.width), float(in.height));
    glUniform1f(glGetUniformLocation(program, "hDepth"), in.depth);
    GLuint fbo = 0, targets[5] = {};
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(5, targets);
    GLenum buffers[5];
    for (int i = 0; i < 5; ++i) {
      glBindTexture(GL_TEXTURE_2D, targets[i]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, GLsizei(in.width), GLsizei(in.height), 0, GL_RGBA,
                   GL_FLOAT, nullptr);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, targets[i],
                             0);
      buffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDrawBuffers(5, buffers);
    glViewport(0, 0, GLsizei(in.width), GLsizei(in.height));
    const float sentinel[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
    for (int i = 0; i < 5; ++i) glClearBufferfv(GL_COLOR, i, sentinel);
    // Bound after the targets, whose set-up uses unit 0.
    for (const Texture& t : textures) {
      glActiveTexture(GL_TEXTURE0 + t.unit);
      glBindTexture(t.target, t.name);
      glUniform1i(glGetUniformLocation(program, ("ps" + std::to_string(t.unit)).c_str()),
                  GLint(t.unit));
    }
    glActiveTexture(GL_TEXTURE0);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    float pixels[5][4] = {};
    for (int i = 0; i < 5; ++i) {
      glReadBuffer(GL_COLOR_ATTACHMENT0 + i);
      glReadPixels(GLint(x), GLint(y), 1, 1, GL_RGBA, GL_FLOAT, pixels[i]);
    }
    for (int i = 0; i < 4; ++i) {
      for (int c = 0; c < 4; ++c) out.color[i][c] = pixels[i][c];
    }
    out.depth = pixels[4][0];
    out.killed = pixels[4][3] == kUnwritten;

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(5, targets);
    for (const Texture& t : textures) {
      glActiveTexture(GL_TEXTURE0 + t.unit);
      glBindTexture(t.target, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDeleteProgram(program);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) log += "GL error " + std::to_string(error);
    return error == GL_NO_ERROR;
  }

 private:
  static void upload(GLuint program, const char* f, const char* i, const char* b,
                     const Registers& regs) {
    if (!regs.floats.empty()) {
      glUniform4fv(glGetUniformLocation(program, f), GLsizei(regs.floats.size()),
                   regs.floats[0].data());
    }
    if (!regs.ints.empty()) {
      glUniform4iv(glGetUniformLocation(program, i), GLsizei(regs.ints.size()),
                   regs.ints[0].data());
    }
    if (!regs.bools.empty()) {
      std::vector<GLint> values(regs.bools.begin(), regs.bools.end());
      glUniform1iv(glGetUniformLocation(program, b), GLsizei(values.size()), values.data());
    }
  }

  std::shared_ptr<platform::gl::Context> m_context;
};

}  // namespace shader_harness
