/*
 * Collects shader defines in the order they are added and gives them back as text lines, log lines
 * or entries looked up by name. writeEngineShaderDefines clears the list first, so further defines
 * must be added after it.
 */
#include "render/shader_define_list.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void ShaderDefineList::add(const char* name, const char* format, ...) {
  if (!format) {
    add(name);
    return;
  }
  char buffer[2048];
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  // After a formatting error the entry is still added, with an empty value but marked as having
  // one, so line() ends it with a space.
  if (written < 0) buffer[0] = 0;
  m_defines.push_back({name, std::string(buffer), true});
}

std::string ShaderDefineList::line(const ShaderDefineEntry& define) {
  std::string text = "#define ";
  text += define.name ? define.name : "";
  if (define.hasValue) {
    text += ' ';
    text += define.value;
  }
  return text;
}

void ShaderDefineList::log() const {
  for (const ShaderDefineEntry& define : m_defines) {
    if (define.hasValue) {
      logInfo("#define %s %s", define.name, define.value.c_str());
    } else {
      logInfo("#define %s", define.name);
    }
  }
}

// With duplicate names the earliest entry wins. The pointer leads into the vector, so a later add
// or clear can invalidate it.
const ShaderDefineEntry* ShaderDefineList::find(const char* name) const {
  for (const ShaderDefineEntry& define : m_defines) {
    if (define.name && name && std::strcmp(define.name, name) == 0) return &define;
  }
  return nullptr;
}

void writeEngineShaderDefines(ShaderDefineList& list, int vendor, int cardClass, int maxBones,
                              int maxParticles) {
  static const char* const kCardNames[] = {"CARD_STUFF", "CARD_LOW", "CARD_DEFAULT",
                                           "CARD_EXPENSIVE"};
  list.clear();
  list.add("GAME_ENGINE_COMPILATION");
  list.add(vendor == 0 ? "VENDOR_ATI" : "VENDOR_NVIDIA");
  // A class outside 0 to 3, such as -1 or 7, falls back to index 2, CARD_DEFAULT.
  list.add(kCardNames[cardClass >= 0 && cardClass < 4 ? cardClass : 2]);
  list.add("MAX_BONES", "%i", maxBones);
  list.add("MAX_PARTICLES", "%i", maxParticles);
  list.add("VERTEX_SHADER_SOURCE");
  list.add("NUM_DOF_TAPS", "%i", 7);
  list.add("GaussianFilterLength", "%i", 13);
  list.add("GaussianFilterSmallLength", "%i", 5);
}
