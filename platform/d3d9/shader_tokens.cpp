// Walking shader byte code to its end token without reading past a bound.
#include "platform/d3d9/shader_tokens.h"

namespace platform {

size_t shaderTokenCount(const uint32_t* function, size_t available) {
  if (!function || available < 2) return 0;
  // Shader model 1 has no instruction lengths: its operand tokens carry bit
  // 31, so only the end token and comments need recognising.
  const bool lengths = ((function[0] >> 8) & 0xFFu) >= 2;
  size_t i = 1;
  while (i < available) {
    const uint32_t token = function[i];
    if (token == 0x0000FFFFu) return i + 1;
    if ((token & 0xFFFFu) == 0xFFFEu) {
      i += 1 + size_t((token >> 16) & 0x7FFFu);
    } else if (lengths && (token & 0x80000000u) == 0) {
      i += 1 + size_t((token >> 24) & 0x0Fu);
    } else {
      ++i;
    }
  }
  return 0;
}

}  // namespace platform
