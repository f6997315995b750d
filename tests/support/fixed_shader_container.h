// The container bytes of the fixed programs' bodies (an empty program of its
// kind for every slot the shader manager loads that has a source, no
// constants): what a shader-capable device needs to start. Header-only, so
// the benchmarks build it without the test support library.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "platform/d3dx9/shader_body_writer.h"
#include "render/shader_sources.h"

inline std::string fixedShaderContainerBytes() {
  ShaderSourceRegistry registry;
  std::map<std::string, std::vector<uint8_t>> bodies;
  // The manager loads vertex slots 0..22 and pixel slots 0..29.
  for (int slot = 0; slot < 23; ++slot) {
    const ShaderSourceSlot& s = registry.vertexSlot(slot);
    if (s.sourceId >= 0) {
      bodies["vs_2_0" + s.entryName] = platform::writeShaderBodyBytes(platform::kVertexShader20, {});
    }
  }
  for (int slot = 0; slot < 30; ++slot) {
    const ShaderSourceSlot& s = registry.pixelSlot(slot);
    if (s.sourceId >= 0) {
      bodies["ps_2_0" + s.entryName] = platform::writeShaderBodyBytes(platform::kPixelShader20, {});
    }
  }
  MemoryStream out;
  out.writeValue(uint32_t(bodies.size()));
  for (const auto& item : bodies) {
    out.writeString16(item.first);
    out.writeValue(uint32_t(item.second.size()));
    out.write(item.second.data(), int32_t(item.second.size()));
  }
  return std::string(reinterpret_cast<const char*>(out.buffer()), size_t(out.size()));
}
