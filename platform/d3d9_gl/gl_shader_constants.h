// The shader constants of the OpenGL device as uniform arrays: the device
// stamps every register it is given, and before a draw sends the bound
// program only the registers changed since that program last got them
// (the range changed since the last upload when it is the same program,
// found from the stamps when another program had them in between), so
// constants that stay put cost no GL call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/device_state.h"

namespace platform {
namespace gl {

enum ConstantArray : uint32_t {
  kVertexFloats, kVertexInts, kVertexBools, kPixelFloats, kPixelInts, kPixelBools,
  kConstantArrays,
};

// What one linked program has of the constant arrays.
struct ShaderUniforms {
  // The location of each element of each array the program uses ("vc",
  // "vi", "vb", "pc", "pi", "pb"); empty for arrays it has not.
  std::vector<int> elements[kConstantArrays];
  // The stamp of each array up to which the program holds its registers.
  uint32_t seen[kConstantArrays] = {};
};

// Finds the arrays' element locations of linked program `id` and points its
// samplers ps<N> at texture unit N (`id` is the current program).
void bindShaderUniforms(uint32_t id, ShaderUniforms& uniforms);

class ConstantUploads {
 public:
  ConstantUploads();

  // `count` registers from `start` on of `array` changed (the caller has
  // checked them against the array's size).
  void changed(ConstantArray array, uint32_t start, uint32_t count);
  // Every register changed (the values were all set anew, as by a reset).
  void changedAll();
  // Sends the current program `program` the registers of `values` it lacks.
  void upload(const ShaderConstants& values, ShaderUniforms& program);
  // Uniform calls made by upload since the device was made.
  uint64_t uploads() const { return m_uploads; }

 private:
  struct Stamps {
    std::vector<uint32_t> stamp;  // per register: the stamp of its last change
    uint32_t latest = 0;
    // The registers changed since the last upload, to `last`.
    uint32_t low = 0, high = 0;
    const ShaderUniforms* last = nullptr;
  };
  void send(const ShaderConstants& values, ConstantArray array, int location,
            uint32_t first, uint32_t count);

  Stamps m_stamps[kConstantArrays];
  uint32_t m_clock = 0;
  uint64_t m_uploads = 0;
};

}  // namespace gl
}  // namespace platform
