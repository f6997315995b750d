// The fixed-function key from the device state.
#include "platform/shaders/gl_ffp_key.h"

namespace platform {
namespace gl {

namespace {

// Whether an operation takes one of its arguments from the stage's texture.
bool readsTexture(uint32_t op, uint32_t arg1, uint32_t arg2) {
  // The low four bits select the argument; the others modify it.
  auto texture = [](uint32_t arg) { return (arg & 0xF) == D3DTA_TEXTURE; };
  return (texture(arg1) && op != D3DTOP_SELECTARG2) || (texture(arg2) && op != D3DTOP_SELECTARG1);
}

// A stage with no texture whose operation reads the texture hands on the
// current colour (at stage 0 the diffuse one), its colour and its alpha
// each on its own: Direct3D 9 takes the diffuse for the texture argument of
// a stage without a texture, and its default stage 0 then draws the
// vertex colour and alpha as they are.
void passCurrentWithoutTexture(FfpStageKey& s) {
  if (readsTexture(s.colorOp, s.colorArg1, s.colorArg2)) {
    s.colorOp = D3DTOP_SELECTARG1;
    s.colorArg1 = D3DTA_CURRENT;
    s.colorArg2 = 0;
  }
  if (s.alphaOp != D3DTOP_DISABLE && readsTexture(s.alphaOp, s.alphaArg1, s.alphaArg2)) {
    s.alphaOp = D3DTOP_SELECTARG1;
    s.alphaArg1 = D3DTA_CURRENT;
    s.alphaArg2 = 0;
  }
}

}  // namespace

size_t FfpKeyHash::operator()(const FfpKey& key) const {
  // FNV-1a over the key's bytes.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof key; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return size_t(hash);
}

FfpKey makeFfpKey(const DeviceState& state, const VertexLayout& layout,
                  const uint8_t textureKinds[kFfpStages]) {
  FfpKey key;
  auto rs = [&](D3DRENDERSTATETYPE s) { return state.renderStates[s]; };
  key.positionT = layout.positionT;
  key.normal = layout.normal;
  key.color0 = layout.color0;
  key.color1 = layout.color1;
  for (int i = 0; i < 8; ++i) key.texCoordSize[i] = layout.texCoordSize[i];
  // Pre-transformed vertices are never lit.
  key.lighting = rs(D3DRS_LIGHTING) != 0 && !layout.positionT;
  key.specular = rs(D3DRS_SPECULARENABLE) != 0;
  if (key.lighting) {
    key.colorVertex = rs(D3DRS_COLORVERTEX) != 0;
    key.normalize = rs(D3DRS_NORMALIZENORMALS) != 0;
    key.localViewer = rs(D3DRS_LOCALVIEWER) != 0;
    key.diffuseSource = uint8_t(rs(D3DRS_DIFFUSEMATERIALSOURCE));
    key.ambientSource = uint8_t(rs(D3DRS_AMBIENTMATERIALSOURCE));
    key.specularSource = uint8_t(rs(D3DRS_SPECULARMATERIALSOURCE));
    key.emissiveSource = uint8_t(rs(D3DRS_EMISSIVEMATERIALSOURCE));
    uint32_t count = 0;
    for (const auto& entry : state.lights) {
      if (!entry.second.enabled || count == kFfpLights) continue;
      key.lightTypes[count++] = uint8_t(entry.second.light.Type);
    }
  }
  if (rs(D3DRS_FOGENABLE)) {
    const uint32_t table = rs(D3DRS_FOGTABLEMODE);
    const uint32_t vertex = rs(D3DRS_FOGVERTEXMODE);
    if (table != D3DFOG_NONE) {
      key.fogMode = uint8_t(table);
      key.fogTable = 1;
      const D3DMATRIX& p = state.transform(D3DTS_PROJECTION);
      key.fogW = p.m[2][3] != 0.0f && !layout.positionT;
    } else if (vertex != D3DFOG_NONE || layout.positionT) {
      // Pre-transformed vertices carry their fog factor in the specular
      // alpha.
      key.fogMode = uint8_t(layout.positionT ? D3DFOG_LINEAR : vertex);
      key.rangeFog = rs(D3DRS_RANGEFOGENABLE) != 0;
    }
  }
  if (!layout.positionT) key.clipPlanes = uint8_t(rs(D3DRS_CLIPPLANEENABLE) & 0x3F);
  key.flatShade = rs(D3DRS_SHADEMODE) == D3DSHADE_FLAT;
  if (rs(D3DRS_ALPHATESTENABLE)) key.alphaFunc = uint8_t(rs(D3DRS_ALPHAFUNC));
  for (uint32_t i = 0; i < kFfpStages; ++i) {
    FfpStageKey& s = key.stages[i];
    auto ts = [&](D3DTEXTURESTAGESTATETYPE t) { return state.stageStates[i][t]; };
    s.colorOp = uint8_t(ts(D3DTSS_COLOROP));
    if (s.colorOp == D3DTOP_DISABLE) break;
    s.colorArg1 = uint8_t(ts(D3DTSS_COLORARG1));
    s.colorArg2 = uint8_t(ts(D3DTSS_COLORARG2));
    s.alphaOp = uint8_t(ts(D3DTSS_ALPHAOP));
    s.alphaArg1 = uint8_t(ts(D3DTSS_ALPHAARG1));
    s.alphaArg2 = uint8_t(ts(D3DTSS_ALPHAARG2));
    s.resultTemp = ts(D3DTSS_RESULTARG) == D3DTA_TEMP;
    s.textureKind = textureKinds[i];
    if (!s.textureKind) {
      passCurrentWithoutTexture(s);
    } else {
      const uint32_t index = ts(D3DTSS_TEXCOORDINDEX);
      s.texCoordSet = uint8_t(index & 7);
      s.texGen = uint8_t(index >> 16);
      const uint32_t flags = ts(D3DTSS_TEXTURETRANSFORMFLAGS);
      s.transformCount = uint8_t(layout.positionT ? 0 : flags & 0xFF);
      s.projected = (flags & D3DTTFF_PROJECTED) != 0;
    }
  }
  return key;
}

}  // namespace gl
}  // namespace platform
