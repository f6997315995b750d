// The OpenGL device's draws with shaders: a vertex shader's inputs fed from
// the declaration by usage, a pixel shader's samplers on their own units,
// and the key of the program that pairs them with a fixed-function half.
#include <epoxy/gl.h>

#include <string>

#include "platform/d3d9_gl/gl_device.h"
#include "platform/d3d9_gl/gl_render_states.h"
#include "platform/d3d9_gl/gl_shaders.h"
#include "platform/d3d9_gl/gl_volume_texture.h"

namespace platform {
namespace gl {

const VertexShader9* Device9::runningVertexShader() const {
  return m_runsShaders ? static_cast<const VertexShader9*>(m_vertexShader) : nullptr;
}

const PixelShader9* Device9::runningPixelShader() const {
  return m_runsShaders ? static_cast<const PixelShader9*>(m_pixelShader) : nullptr;
}

bool Device9::applyShaderInputs(StateShadow& gl, const TranslatedShader& shader,
                                bool used[kShaderInputs]) {
  for (const TranslatedInput& input : shader.inputs) {
    if (input.reg >= kShaderInputs || used[input.reg]) continue;
    const D3DVERTEXELEMENT9* element = nullptr;
    for (const D3DVERTEXELEMENT9& e : m_declaration->elements()) {
      if (e.Usage == input.usage && e.UsageIndex == input.usageIndex) {
        element = &e;
        break;
      }
    }
    AttributeFormat f;
    if (!element || !attributeFormat(element->Type, &f)) {
      // An input the declaration does not give reads (0, 0, 0, 1), the
      // values a vertex element leaves out (GL's current attribute, which
      // the device never changes).
      const std::string what =
          std::to_string(input.usage) + ", " + std::to_string(input.usageIndex);
      reportOnce("shader input " + what,
                 "OpenGL device: a vertex shader reads an input (usage, index " + what +
                     ") the declaration does not give; it reads (0, 0, 0, 1)");
      continue;
    }
    if (!bindAttribute(gl, input.reg, *element, f)) return false;
    used[input.reg] = true;
  }
  return true;
}

void Device9::applyShaderTextures(StateShadow& gl, const TranslatedShader& shader) {
  for (uint32_t n = 0; n < 16; ++n) {
    const ShaderSamplerType type = shader.samplers[n];
    // A texture of another kind than the dcl says samples as none.
    IDirect3DBaseTexture9* t = m_textures[n];
    if (type == ShaderSamplerType::Volume) {
      VolumeTexture9* volume = t && t->GetType() == D3DRTYPE_VOLUMETEXTURE
                                   ? static_cast<VolumeTexture9*>(t)
                                   : nullptr;
      gl.bindTexture(n, GL_TEXTURE_3D, volume ? volume->name() : 0, volume ? volume->serial() : 0);
      continue;
    }
    if (type != ShaderSamplerType::Texture2D && type != ShaderSamplerType::Cube) continue;
    const bool cube = type == ShaderSamplerType::Cube;
    const TextureStore* store = nullptr;
    if (t && !cube && t->GetType() == D3DRTYPE_TEXTURE) {
      store = &static_cast<Texture9*>(t)->store();
    } else if (t && cube && t->GetType() == D3DRTYPE_CUBETEXTURE) {
      store = &static_cast<CubeTexture9*>(t)->store();
    }
    gl.bindTexture(n, cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, store ? store->name() : 0,
                   store ? store->serial() : 0);
  }
}

void Device9::applyShaderSamplers(StateShadow& gl, const TranslatedShader& shader) {
  for (uint32_t n = 0; n < 16; ++n) {
    if (shader.samplers[n] == ShaderSamplerType::Unknown || !m_textures[n]) continue;
    applySampler(m_samplers[n], m_state.samplerStates[n], m_textures[n]->GetLevelCount(),
                 m_caps.MaxAnisotropy, &m_samplerShadows[n]);
    gl.bindSampler(n, m_samplers[n]);
  }
  checkError("applyShaderSamplers");
}

FfpKey Device9::shaderKey(FfpKey key, bool vertex, bool pixel) const {
  if (!vertex && !pixel) return key;
  const uint32_t* rs = m_state.renderStates;
  if (pixel) {
    // The pixel shader reads texture coordinate n as fixed-function vertex
    // processing makes it for stage n, whatever the stage's operations;
    // ps_2_0 projects only through texldp, so nothing is divided here.
    for (uint32_t i = 0; i < kFfpStages; ++i) {
      FfpStageKey& s = key.stages[i];
      s = FfpStageKey();
      s.colorOp = D3DTOP_SELECTARG1;
      s.textureKind = 1;
      const uint32_t index = m_state.stageStates[i][D3DTSS_TEXCOORDINDEX];
      s.texCoordSet = uint8_t(index & 7);
      s.texGen = uint8_t(index >> 16);
      const uint32_t flags = m_state.stageStates[i][D3DTSS_TEXTURETRANSFORMFLAGS];
      s.transformCount = uint8_t(key.positionT ? 0 : flags & 0xFF);
    }
  }
  if (vertex) {
    // Vertex processing is the shader's: only what the pixel half and the
    // clip planes need stays.
    const FfpKey kept = key;
    key = FfpKey();
    key.specular = pixel ? 0 : kept.specular;
    key.clipPlanes = uint8_t(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
    key.flatShade = kept.flatShade;
    key.alphaFunc = kept.alphaFunc;
    key.alphaTarget = kept.alphaTarget;
    if (rs[D3DRS_FOGENABLE]) {
      if (kept.fogTable) {
        key.fogMode = kept.fogMode;
        key.fogTable = 1;
        key.fogW = kept.fogW;
      } else {
        // Vertex fog is the factor the shader writes to oFog.
        key.fogMode = D3DFOG_LINEAR;
      }
    }
    if (!pixel) {
      // The stages keep their operations; texture coordinate n is the
      // shader's oTn as it wrote it.
      for (uint32_t i = 0; i < kFfpStages; ++i) {
        key.stages[i] = kept.stages[i];
        key.stages[i].texCoordSet = 0;
        key.stages[i].texGen = 0;
        key.stages[i].transformCount = 0;
      }
    }
  }
  return key;
}

}  // namespace gl
}  // namespace platform
