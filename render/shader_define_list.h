// The ordered preprocessor defines that accompany a shader build: the
// manager writes its own, a variant family adds its parameters behind them,
// and a failed variant load logs the list.
#pragma once

#include <string>
#include <vector>

#include "core/log.h"

struct ShaderDefineEntry {
  const char* name;   // static text
  std::string value;  // owned copy; empty for a define without value
  bool hasValue;
};

class ShaderDefineList {
 public:
  // Appends `name`; with a format the value is formatted into at most 2047
  // characters.
  void add(const char* name) { m_defines.push_back({name, std::string(), false}); }
  void add(const char* name, const char* format, ...) LOG_PRINTF(3, 4);
  void clear() { m_defines.clear(); }
  // Every define as one Info line, in list order.
  void log() const;
  // "#define NAME" or "#define NAME VALUE" of one entry.
  static std::string line(const ShaderDefineEntry& define);

  const std::vector<ShaderDefineEntry>& entries() const { return m_defines; }
  // The value of the first define of that name, or null when absent.
  const ShaderDefineEntry* find(const char* name) const;

 private:
  std::vector<ShaderDefineEntry> m_defines;
};

// Clears `list` and writes the engine's own defines in their order:
// GAME_ENGINE_COMPILATION, the vendor name (0 VENDOR_ATI, 1 VENDOR_NVIDIA),
// the card class name (0 CARD_STUFF .. 3 CARD_EXPENSIVE), MAX_BONES,
// MAX_PARTICLES, VERTEX_SHADER_SOURCE, NUM_DOF_TAPS 7, GaussianFilterLength
// 13 and GaussianFilterSmallLength 5.
void writeEngineShaderDefines(ShaderDefineList& list, int vendor, int cardClass, int maxBones,
                              int maxParticles);
