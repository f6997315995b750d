// The "#define" lines of a shader define list, in list order.
#pragma once

#include <string>
#include <vector>

#include "render/shader_define_list.h"

inline std::vector<std::string> defineLines(const ShaderDefineList& list) {
  std::vector<std::string> lines;
  for (const ShaderDefineEntry& d : list.entries()) lines.push_back(ShaderDefineList::line(d));
  return lines;
}
