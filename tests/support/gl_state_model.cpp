// The model of GL state behind the minimal calls of a recording.
#include "tests/support/gl_state_model.h"

#include <epoxy/gl.h>

#include <cstring>
#include <string>

namespace {

// What a key is the state of; the words after it name the unit, target,
// object or parameter.
enum Kind : uint64_t {
  kSetter,        // a setter of one context value, by its entry point
  kCap,           // cap
  kPixelStore,    // parameter
  kStencilFunc,   // face
  kStencilOp,     // face
  kActiveUnit,
  kTexture,       // unit, target
  kTexParam,      // texture, parameter
  kSamplerBind,   // unit
  kSamplerParam,  // sampler, parameter
  kBuffer,        // target (not the element binding)
  kElement,       // vertex array
  kVertexArray,
  kAttrib,        // vertex array, index
  kAttribOn,      // vertex array, index
  kProgram,
  kUniform,       // program, location
  kFramebuffer,   // GL_DRAW_FRAMEBUFFER or GL_READ_FRAMEBUFFER
  kDrawBuffer,    // framebuffer
  kReadBuffer,    // framebuffer
  kAttach,        // framebuffer, attachment
  kRenderbuffer,
};

// The setters of one context value each, whatever their arguments.
const char* const kSetters[] = {
    "glDepthFunc",    "glDepthMask",     "glDepthRange",  "glViewport",
    "glScissor",      "glBlendFuncSeparate", "glBlendEquationSeparate", "glBlendColor",
    "glColorMask",    "glCullFace",      "glFrontFace",   "glPointSize",
    "glPolygonOffset", "glPolygonMode",  "glStencilMask", "glClearColor",
    "glClearDepth",   "glClearStencil",  "glProvokingVertex"};

// Calls that only ask.
const char* const kQueries[] = {
    "glGetError",          "glGetIntegerv",    "glIsEnabled",      "glGetString",
    "glCheckFramebufferStatus", "glGetUniformLocation", "glGetProgramiv", "glGetShaderiv",
    "glGetProgramInfoLog", "glGetShaderInfoLog"};

std::vector<uint64_t> words(const std::vector<uint64_t>& args, size_t from,
                            const std::vector<uint8_t>& data) {
  std::vector<uint64_t> out(args.begin() + std::min(from, args.size()), args.end());
  for (size_t i = 0; i < data.size(); i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, data.data() + i, std::min<size_t>(8, data.size() - i));
    out.push_back(w);
  }
  return out;
}

std::vector<uint32_t> namesOf(const std::vector<uint8_t>& data) {
  std::vector<uint32_t> names(data.size() / 4);
  if (!names.empty()) std::memcpy(names.data(), data.data(), names.size() * 4);
  return names;
}

}  // namespace

bool GlStateModel::set(const Key& key, const Value& value) {
  auto it = m_state.find(key);
  if (it != m_state.end() && it->second == value) return false;
  m_state[key] = value;
  return true;
}

const GlStateModel::Value* GlStateModel::get(const Key& key) const {
  auto it = m_state.find(key);
  return it == m_state.end() ? nullptr : &it->second;
}

bool GlStateModel::word(const Key& key, uint64_t* out) const {
  const Value* v = get(key);
  if (!v || v->empty()) return false;
  *out = (*v)[0];
  return true;
}

void GlStateModel::forget(const Key& prefix) {
  auto it = m_state.lower_bound(prefix);
  while (it != m_state.end() && it->first.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), it->first.begin())) {
    it = m_state.erase(it);
  }
}

void GlStateModel::unbind(uint64_t kind, uint64_t name) {
  for (auto& entry : m_state) {
    if (entry.first[0] == kind && !entry.second.empty() && entry.second[0] == name) {
      entry.second = {0};
    }
  }
}

bool GlStateModel::apply(const char* name, const std::vector<uint64_t>& args,
                         const std::vector<uint8_t>& data) {
  const std::string call = name;
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : 0; };
  for (const char* q : kQueries) {
    if (call == q) return false;
  }
  for (size_t i = 0; i < sizeof kSetters / sizeof *kSetters; ++i) {
    if (call == kSetters[i]) return set({kSetter, i}, args);
  }
  if (call == "glEnable" || call == "glDisable") {
    return set({kCap, arg(0)}, {call == "glEnable" ? 1u : 0u});
  }
  if (call == "glPixelStorei") return set({kPixelStore, arg(0)}, {arg(1)});
  if (call == "glStencilFuncSeparate" || call == "glStencilOpSeparate") {
    const uint64_t kind = call == "glStencilFuncSeparate" ? kStencilFunc : kStencilOp;
    const Value value(args.begin() + 1, args.end());
    bool changed = false;
    if (arg(0) != GL_BACK) changed |= set({kind, GL_FRONT}, value);
    if (arg(0) != GL_FRONT) changed |= set({kind, GL_BACK}, value);
    return changed;
  }
  if (call == "glActiveTexture") return set({kActiveUnit}, {arg(0)});
  if (call == "glBindTexture") {
    uint64_t unit = 0;
    if (!word({kActiveUnit}, &unit)) {
      forget({kTexture});
      return true;
    }
    return set({kTexture, unit, arg(0)}, {arg(1)});
  }
  if (call == "glTexParameteri" || call == "glTexParameteriv") {
    uint64_t unit = 0, texture = 0;
    if (!word({kActiveUnit}, &unit) || !word({kTexture, unit, arg(0)}, &texture)) return true;
    return set({kTexParam, texture, arg(1)}, words(args, 2, data));
  }
  if (call == "glBindSampler") return set({kSamplerBind, arg(0)}, {arg(1)});
  if (call == "glSamplerParameteri" || call == "glSamplerParameterf" ||
      call == "glSamplerParameterfv") {
    return set({kSamplerParam, arg(0), arg(1)}, words(args, 2, data));
  }
  if (call == "glBindVertexArray") return set({kVertexArray}, {arg(0)});
  if (call == "glBindBuffer") {
    if (arg(0) != GL_ELEMENT_ARRAY_BUFFER) return set({kBuffer, arg(0)}, {arg(1)});
    uint64_t array = 0;
    if (!word({kVertexArray}, &array)) return true;
    return set({kElement, array}, {arg(1)});
  }
  if (call == "glVertexAttribPointer") {
    uint64_t array = 0, buffer = 0;
    if (!word({kVertexArray}, &array) || !word({kBuffer, GL_ARRAY_BUFFER}, &buffer)) return true;
    Value value(args.begin() + 1, args.end());
    value.push_back(buffer);
    return set({kAttrib, array, arg(0)}, value);
  }
  if (call == "glEnableVertexAttribArray" || call == "glDisableVertexAttribArray") {
    uint64_t array = 0;
    if (!word({kVertexArray}, &array)) return true;
    return set({kAttribOn, array, arg(0)}, {call == "glEnableVertexAttribArray" ? 1u : 0u});
  }
  if (call == "glUseProgram") return set({kProgram}, {arg(0)});
  if (call.compare(0, 9, "glUniform") == 0) {
    uint64_t program = 0;
    if (!word({kProgram}, &program)) return true;
    return set({kUniform, program, arg(0)}, words(args, 1, data));
  }
  if (call == "glLinkProgram" || call == "glDeleteProgram") {
    forget({kUniform, arg(0)});
    return true;
  }
  if (call == "glBindFramebuffer") {
    bool changed = false;
    if (arg(0) != GL_READ_FRAMEBUFFER) changed |= set({kFramebuffer, GL_DRAW_FRAMEBUFFER}, {arg(1)});
    if (arg(0) != GL_DRAW_FRAMEBUFFER) changed |= set({kFramebuffer, GL_READ_FRAMEBUFFER}, {arg(1)});
    return changed;
  }
  if (call == "glDrawBuffer" || call == "glReadBuffer") {
    const bool draw = call == "glDrawBuffer";
    uint64_t framebuffer = 0;
    if (!word({kFramebuffer, uint64_t(draw ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER)},
              &framebuffer)) {
      return true;
    }
    return set({draw ? kDrawBuffer : kReadBuffer, framebuffer}, {arg(0)});
  }
  if (call == "glFramebufferTexture2D" || call == "glFramebufferRenderbuffer") {
    uint64_t framebuffer = 0;
    const uint64_t target = arg(0) == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
    if (!word({kFramebuffer, target}, &framebuffer)) return true;
    Value value(args.begin() + 2, args.end());
    value.insert(value.begin(), call == "glFramebufferTexture2D" ? 1u : 2u);
    return set({kAttach, framebuffer, arg(1)}, value);
  }
  if (call == "glBindRenderbuffer") return set({kRenderbuffer}, {arg(1)});
  if (call == "glGenFramebuffers" || call == "glDeleteFramebuffers") {
    for (uint32_t f : namesOf(data)) {
      if (call == "glDeleteFramebuffers") unbind(kFramebuffer, f);
      forget({kDrawBuffer, f});
      forget({kReadBuffer, f});
      forget({kAttach, f});
    }
    return true;
  }
  return true;
}
