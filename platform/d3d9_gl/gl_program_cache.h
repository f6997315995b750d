// Linked GL programs by key, each with the locations of its uniforms. The
// key names a fixed-function key and the two shader bodies bound (0 for
// none): a program without shaders is generated from its fixed-function
// key, one with shaders from their translations and the part of the key the
// other half needs (the source function the device gives). The last
// program found is kept, so a run of draws in one state costs one
// comparison.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9_gl/gl_shader_constants.h"
#include "platform/d3d9_gl/gl_state.h"
#include "platform/shaders/gl_ffp_key.h"
#include "platform/shaders/gl_ffp_source.h"

namespace platform {
namespace gl {

struct ProgramKey {
  FfpKey ffp;
  uint32_t vertexShader = 0;
  uint32_t pixelShader = 0;
  bool operator==(const ProgramKey& o) const {
    return ffp == o.ffp && vertexShader == o.vertexShader && pixelShader == o.pixelShader;
  }
};

struct ProgramKeyHash {
  size_t operator()(const ProgramKey& key) const {
    return FfpKeyHash()(key.ffp) ^ (size_t(key.vertexShader) * 0x9E3779B97F4A7C15ull) ^
           (size_t(key.pixelShader) << 1);
  }
};

// Uniform locations (-1 where the program has none).
struct ProgramUniforms {
  int world, worldView, projection, normalMatrix, texMatrix, viewport, depthRange, clipPlane;
  int matDiffuse, matAmbient, matSpecular, matEmissive, matPower, ambient;
  int lightDiffuse, lightSpecular, lightAmbient, lightPosition, lightDirection;
  int lightAttenuation, lightSpot, fog, fogColor, tFactor, alphaRef;
};

// What a program's uniforms were last given, by location (GL keeps the
// values in the program object), so that a value set again costs no call.
// Any program's uniforms fit: a location is a slot of however many bytes
// its first value has.
class UniformValues {
 public:
  // True, with the value kept, when the `bytes` bytes at `data` are not
  // what `location` holds.
  bool change(int location, const void* data, size_t bytes);
  void forget() {
    m_slots.clear();
    m_values.clear();
  }

 private:
  struct Slot {
    uint32_t offset = 0;
    uint32_t bytes = 0;
  };
  std::vector<Slot> m_slots;
  std::vector<uint8_t> m_values;
};

struct Program {
  uint32_t id = 0;
  // The hash of the fixed-function key it was made for (what a report
  // names it by).
  uint64_t keyHash = 0;
  bool linked = false;
  ProgramUniforms uniforms{};
  UniformValues values;
  ShaderUniforms shader;
};

class ProgramCache {
 public:
  // Makes the source of a key's programs.
  using SourceFunction = std::function<ProgramSource(const ProgramKey& key)>;

  // Programs are made current through `shadow`.
  explicit ProgramCache(StateShadow& shadow, SourceFunction source = nullptr);
  // Where programs with shaders get their source.
  void setShaderSource(SourceFunction source) { m_shaderSource = std::move(source); }
  const SourceFunction& shaderSource() const { return m_shaderSource; }
  ~ProgramCache();
  ProgramCache(const ProgramCache&) = delete;
  ProgramCache& operator=(const ProgramCache&) = delete;

  // The program of `key`, compiled and linked on first use; null when it
  // would not link (reported once per key).
  Program* find(const ProgramKey& key);
  size_t size() const { return m_programs[0].size() + m_programs[1].size(); }
  // Programs compiled since the cache was made.
  uint32_t builds() const { return m_builds; }
  // Deletes every program (the context must be current).
  void clear();
  // Whether programs hand the driver only finite sampler coordinates,
  // positions and depths (on unless a benchmark weighs them). The programs
  // made either way are kept apart, and all kept.
  bool nonFiniteGuards() const { return m_guards; }
  void setNonFiniteGuards(bool on);
  // Forgets what every program's uniforms hold, for GL changed around them.
  void forgetValues();

 private:
  std::unique_ptr<Program> build(const ProgramKey& key);

  StateShadow& m_shadow;
  SourceFunction m_source;
  SourceFunction m_shaderSource;
  using Programs = std::unordered_map<ProgramKey, std::unique_ptr<Program>, ProgramKeyHash>;
  Programs& current() { return m_programs[m_guards ? 0 : 1]; }
  Programs m_programs[2];  // with the guards, without
  ProgramKey m_lastKey;
  Program* m_last = nullptr;
  uint32_t m_builds = 0;
  bool m_guards = true;
};

}  // namespace gl
}  // namespace platform
