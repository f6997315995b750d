// The ordered preprocessor defines that accompany a shader build: the
// manager writes its own, a variant family adds its parameters behind them,
// and a failed variant load logs the list.
#pragma once

#include <string>
#include <vector>

#include "core/log.h"

struct ShaderDefine {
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
  static std::string line(const ShaderDefine& define);

  const std::vector<ShaderDefine>& entries() const { return m_defines; }
  // The value of the first define of that name, or null when absent.
  const ShaderDefine* find(const char* name) const;

 private:
  std::vector<ShaderDefine> m_defines;
};
