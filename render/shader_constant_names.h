// The fixed vocabulary of shader constant names: a name's index is the
// binding slot of every program, so passes address a constant by index.
#pragma once

#include <string>

constexpr int kShaderConstantNames = 64;
// The lookup's answer for a name outside the table.
constexpr int kUnknownShaderConstant = 65;

class ShaderConstantNameTable {
 public:
  // Builds the table (names stored lower-cased) and logs any empty entry.
  ShaderConstantNameTable();
  // The index of an already lower-cased name, or `kUnknownShaderConstant`.
  int find(const char* lowerName) const;
  const std::string& name(int index) const { return m_names[index]; }

 private:
  std::string m_names[kShaderConstantNames];
};
