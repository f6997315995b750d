// Direct3D's render and sampler states as GL's fixed state. With the
// device's framebuffers holding Direct3D's top row first (the vertex
// programs flip rows in `d3dToGl`), a triangle Direct3D sees clockwise on
// screen has positive area in GL's window coordinates, which GL calls
// counter-clockwise: Direct3D's default front face (clockwise) is GL's
// GL_CCW, and D3DCULL_CCW culls GL's back faces. Everything goes through
// the context's shadow, so a value GL holds already costs no call.
#pragma once

#include <cstdint>

#include "platform/d3d9_gl/gl_device_state.h"
#include "platform/d3d9_gl/gl_state.h"

namespace platform {
namespace gl {

void applyDepthStencil(StateShadow& gl, const uint32_t* renderStates, bool hasDepth);
void applyBlend(StateShadow& gl, const uint32_t* renderStates);
// Cull mode, fill mode, colour write mask and depth bias.
void applyRaster(StateShadow& gl, const uint32_t* renderStates);
// Address modes, border colour, filters, mip bias, highest mip level and
// anisotropy (at most `maxAnisotropy`, the device's) of one sampler object
// for a texture of `levels` levels; `shadow` is what the object holds.
void applySampler(uint32_t sampler, const uint32_t* samplerStates, uint32_t levels,
                  uint32_t maxAnisotropy, SamplerShadow* shadow);

// The GL values of Direct3D's enumerations.
uint32_t compareFunction(uint32_t d3dCompare);
uint32_t blendFactor(uint32_t d3dBlend);
uint32_t blendEquation(uint32_t d3dBlendOp);
uint32_t stencilOperation(uint32_t d3dStencilOp);
uint32_t addressMode(uint32_t d3dAddress);

}  // namespace gl
}  // namespace platform
