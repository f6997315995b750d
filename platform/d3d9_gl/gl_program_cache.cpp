// Compiling, linking and finding the programs.
#include "platform/d3d9_gl/gl_program_cache.h"

#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "platform/d3d9_gl/gl_context.h"

namespace platform {
namespace gl {

namespace {

GLuint compileShader(GLenum type, const std::string& source) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

// GL's log of a shader that did not compile; empty when it compiled.
std::string compileFailure(GLuint shader) {
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return std::string();
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> text(size_t(length > 0 ? length : 1) + 1, '\0');
  glGetShaderInfoLog(shader, GLsizei(text.size() - 1), nullptr, text.data());
  return text[0] ? std::string(text.data()) : std::string("(no log)");
}

// What a failure is reported once for: the pair of shaders whatever the
// fixed-function part, else the key.
std::string failureKind(const ProgramKey& key, const char* step) {
  if (key.vertexShader || key.pixelShader) {
    return std::string(step) + " shaders " + std::to_string(key.vertexShader) + " " +
           std::to_string(key.pixelShader);
  }
  return std::string(step) + " " + std::to_string(ProgramKeyHash()(key));
}

}  // namespace

ProgramCache::ProgramCache(StateShadow& shadow, SourceFunction source)
    : m_shadow(shadow), m_source(std::move(source)) {}

void ProgramCache::setNonFiniteGuards(bool on) {
  if (on == m_guards) return;
  m_guards = on;
  m_last = nullptr;
}

ProgramCache::~ProgramCache() { clear(); }

bool UniformValues::change(int location, const void* data, size_t bytes) {
  // Locations are small numbers; a driver that hands out others is not
  // cached.
  if (location < 0 || location >= (1 << 16)) return true;
  if (size_t(location) >= m_slots.size()) m_slots.resize(size_t(location) + 1);
  Slot& slot = m_slots[size_t(location)];
  if (slot.bytes == bytes) {
    uint8_t* held = m_values.data() + slot.offset;
    if (std::memcmp(held, data, bytes) == 0) return false;
    std::memcpy(held, data, bytes);
    return true;
  }
  slot.offset = uint32_t(m_values.size());
  slot.bytes = uint32_t(bytes);
  const uint8_t* from = static_cast<const uint8_t*>(data);
  m_values.insert(m_values.end(), from, from + bytes);
  return true;
}

void ProgramCache::clear() {
  for (Programs& programs : m_programs) {
    for (auto& entry : programs) {
      if (!entry.second->id) continue;
      glDeleteProgram(entry.second->id);
      m_shadow.programDeleted(entry.second->id);
    }
    programs.clear();
  }
  m_last = nullptr;
}

void ProgramCache::forgetValues() {
  for (Programs& programs : m_programs) {
    for (auto& entry : programs) {
      entry.second->values.forget();
      for (uint32_t& seen : entry.second->shader.seen) seen = 0;
    }
  }
}

Program* ProgramCache::find(const ProgramKey& key) {
  if (m_last && key == m_lastKey) return m_last->linked ? m_last : nullptr;
  Programs& programs = current();
  auto it = programs.find(key);
  if (it == programs.end()) {
    it = programs.emplace(key, build(key)).first;
  }
  m_lastKey = key;
  m_last = it->second.get();
  return m_last->linked ? m_last : nullptr;
}

std::unique_ptr<Program> ProgramCache::build(const ProgramKey& key) {
  ++m_builds;
  std::unique_ptr<Program> program(new Program());
  program->keyHash = FfpKeyHash()(key.ffp);
  const bool shaders = key.vertexShader || key.pixelShader;
  const ProgramSource source = shaders && m_shaderSource ? m_shaderSource(key)
                               : m_source                ? m_source(key)
                                                         : ffpSource(key.ffp, m_guards);
  // A program that fails is a fault of its generator or translator: the
  // report shows the shaders' listing and GL's log, and the draws of the
  // key are refused.
  auto what = [&source]() {
    return source.listing.empty() ? std::string("a fixed-function program")
                                  : "the program of the shaders\n" + source.listing + "\n";
  };
  // Both stages are compiled and linked before GL is asked how it went,
  // so that a driver compiling in the background is waited for once.
  const GLuint vs = compileShader(GL_VERTEX_SHADER, source.vertex);
  const GLuint fs = compileShader(GL_FRAGMENT_SHADER, source.fragment);
  GLuint id = glCreateProgram();
  glAttachShader(id, vs);
  glAttachShader(id, fs);
  glBindFragDataLocation(id, 0, "fragColor");
  glLinkProgram(id);
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    std::string log = compileFailure(vs);
    if (log.empty()) log = compileFailure(fs);
    if (!log.empty()) {
      reportOnce(failureKind(key, "compile"), "OpenGL device: " + what() + " did not compile: " + log);
    } else {
      char text[1024] = {};
      glGetProgramInfoLog(id, sizeof text, nullptr, text);
      reportOnce(failureKind(key, "link"), "OpenGL device: " + what() + " did not link: " + text);
    }
    glDeleteShader(vs);
    glDeleteShader(fs);
    glDeleteProgram(id);
    return program;
  }
  glDeleteShader(vs);
  glDeleteShader(fs);
  program->id = id;
  program->linked = true;
  ProgramUniforms& u = program->uniforms;
  auto at = [&](const char* name) { return glGetUniformLocation(id, name); };
  u.world = at("uWorld");
  u.worldView = at("uWorldView");
  u.projection = at("uProjection");
  u.normalMatrix = at("uNormalMatrix");
  u.texMatrix = at("uTexMatrix");
  u.viewport = at("uViewport");
  u.depthRange = at("uDepthRange");
  u.clipPlane = at("uClipPlane");
  u.matDiffuse = at("uMatDiffuse");
  u.matAmbient = at("uMatAmbient");
  u.matSpecular = at("uMatSpecular");
  u.matEmissive = at("uMatEmissive");
  u.matPower = at("uMatPower");
  u.ambient = at("uAmbient");
  u.lightDiffuse = at("uLightDiffuse");
  u.lightSpecular = at("uLightSpecular");
  u.lightAmbient = at("uLightAmbient");
  u.lightPosition = at("uLightPosition");
  u.lightDirection = at("uLightDirection");
  u.lightAttenuation = at("uLightAttenuation");
  u.lightSpot = at("uLightSpot");
  u.fog = at("uFog");
  u.fogColor = at("uFogColor");
  u.tFactor = at("uTFactor");
  u.alphaRef = at("uAlphaRef");
  m_shadow.useProgram(id);
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    GLint t = at(("uTexture[" + n + "]").c_str());
    if (t >= 0) glUniform1i(t, i);
    GLint c = at(("uCube[" + n + "]").c_str());
    if (c >= 0) glUniform1i(c, 8 + i);
  }
  if (shaders) bindShaderUniforms(id, program->shader);
  checkError("link program");
  return program;
}

}  // namespace gl
}  // namespace platform
