// Decoding, translating and sharing the OpenGL device's shader bodies.
#include "platform/d3d9_gl/gl_shaders.h"

#include "platform/d3d9_gl/gl_buffers.h"

#include <cstring>
#include <mutex>

#include "platform/d3d9/shared_state.h"
#include "platform/process.h"
#include "platform/shaders/shader_disassembler.h"

namespace platform {
namespace gl {

namespace {

uint64_t hashOf(const std::vector<uint32_t>& tokens) {
  // FNV-1a over the bytes.
  uint64_t hash = 1469598103934665603ull;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(tokens.data());
  for (size_t i = 0; i < tokens.size() * 4; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

uint32_t g_nextCode = 1;

}  // namespace

const std::vector<uint32_t>& shaderTokensOf(const ShaderCode& code) { return code.tokens; }

ShaderReadRules shaderReadRules() {
  ShaderReadRules rules;
  rules.renderTargets = 1;  // NumSimultaneousRTs
  return rules;
}

bool shaderProgramsEnabled() {
  int forced;
  {
    std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
    forced = d3d9::shared().script.openGLShaders;
  }
  if (forced >= 0) return forced != 0;
  return getEnvironment("ENGINE_D3D9_SHADERS") != "0";
}

std::shared_ptr<const ShaderCode> ShaderLibrary::make(const uint32_t* function, bool pixel,
                                                      bool translate, std::string& error) {
  if (!function) {
    error = "no body";
    return nullptr;
  }
  if ((function[0] >> 16) != (pixel ? 0xFFFFu : 0xFFFEu)) {
    error = std::string("a ") + (pixel ? "pixel" : "vertex") +
            " shader needs a version token of that kind";
    return nullptr;
  }
  DecodedShader program;
  if (!readShader(function, kShaderBodyTokenLimit, shaderReadRules(), program, error)) {
    return nullptr;
  }
  std::vector<uint32_t> tokens(function, function + program.tokenCount);
  const uint64_t hash = hashOf(tokens);
  std::vector<std::weak_ptr<const ShaderCode>>& same = m_codes[hash];
  for (size_t i = 0; i < same.size();) {
    std::shared_ptr<const ShaderCode> known = same[i].lock();
    if (!known) {
      same.erase(same.begin() + long(i));
      continue;
    }
    if (known->tokens == tokens) return known;
    ++i;
  }
  auto code = std::make_shared<ShaderCode>();
  code->id = g_nextCode++;
  code->pixel = pixel;
  code->listing = disassembleShader(program);
  if (translate) {
    if (!translateShader(program, code->translated, error)) {
      if (same.empty()) m_codes.erase(hash);
      return nullptr;
    }
    ++m_translations;
  }
  code->tokens = std::move(tokens);
  same.push_back(code);
  return code;
}

}  // namespace gl
}  // namespace platform
