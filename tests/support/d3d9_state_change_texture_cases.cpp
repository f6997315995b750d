// The texture-stage and sampler states, one case each, with the pixels
// worked out from Direct3D 9's rules. Unless a case says otherwise: a white
// quad over the blue target samples the red | green texture (2 x 1, point
// filtered) with u from 0 to 1 across the target, stage 0 modulates it with
// the diffuse colour and takes the diffuse alpha, and (4, 8), where u is
// 0.25, is read.
#include "tests/support/colour_expect.h"
#include "tests/support/d3d9_state_change_case.h"

using namespace platform;

namespace state_change {

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

// Halves the first coordinate.
void halveU(IDirect3DDevice9* d) {
  D3DMATRIX m{};
  m.m[0][0] = 0.5f;
  m.m[1][1] = 1.0f;
  m.m[2][2] = 1.0f;
  m.m[3][3] = 1.0f;
  d->SetTransform(D3DTS_TEXTURE0, &m);
}

Case textured(const char* name) {
  return Case(name).draw(Scene::kQuad, kWhite).texture(Texture::kRedGreen).at(4, 8);
}

}  // namespace

std::vector<Case> stageStateCases() {
  std::vector<Case> cases = {
      textured("COLOROP")
          .stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2)
          .draw(Scene::kQuad, kBlue)
          .expect(kRed, kBlue),
      textured("COLORARG1")
          .stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE)
          .withStage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1)
          .draw(Scene::kQuad, kBlue)
          .expect(kRed, kBlue),
      textured("COLORARG2")
          .stage(0, D3DTSS_COLORARG2, D3DTA_CURRENT, D3DTA_TFACTOR)
          .withStage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2)
          .with(D3DRS_TEXTUREFACTOR, kGreen)
          .draw(Scene::kQuad, kBlue)
          .expect(kBlue, kGreen),
      // The red texel's alpha is 0x80.
      textured("ALPHAOP")
          .stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2)
          .withStage(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE)
          .expect(kRed, 0x80FF0000u),
      textured("ALPHAARG1")
          .stage(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE)
          .expect(kRed, 0x80FF0000u),
      textured("ALPHAARG2")
          .stage(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT, D3DTA_TEXTURE)
          .withStage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2)
          .expect(kRed, 0x80FF0000u),
      // Stage 1 reads what stage 0 left as the current colour: its result,
      // or, with that going to the temporary register, the diffuse colour.
      textured("RESULTARG")
          .stage(0, D3DTSS_RESULTARG, D3DTA_CURRENT, D3DTA_TEMP)
          .withStage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1)
          .withStage(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1)
          .withStage(1, D3DTSS_COLORARG1, D3DTA_CURRENT)
          .withStage(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1)
          .withStage(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT)
          .expect(kRed, kWhite),
      textured("stage 1 COLOROP")
          .stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE, D3DTOP_SELECTARG1)
          .withStage(1, D3DTSS_COLORARG1, D3DTA_TFACTOR)
          .with(D3DRS_TEXTUREFACTOR, kGreen)
          .expect(kRed, kGreen),
      // The second set runs from 1 to 0: u is 0.75 there.
      textured("TEXCOORDINDEX")
          .stage(0, D3DTSS_TEXCOORDINDEX, 0, 1)
          .expect(kRed, kGreen),
      // At (12, 8) u is 0.75; halved, 0.375.
      textured("TEXTURETRANSFORMFLAGS")
          .stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE, D3DTTFF_COUNT2)
          .prepare(halveU)
          .draw(Scene::kLit, kWhite)
          .at(12, 8)
          .expect(kGreen, kRed),
  };
  for (Case& c : cases) c.through(kFixedFunction);
  // States no operation of this draw reads: the bump mapping matrix and
  // luminance, the third arguments of the three-argument operations, the
  // per-stage constant, and a stage after the first disabled one.
  const struct {
    const char* name;
    uint32_t stage;
    D3DTEXTURESTAGESTATETYPE type;
    uint32_t first, second;
  } unchanged[] = {
      {"BUMPENVMAT00", 0, D3DTSS_BUMPENVMAT00, floatBits(0.0f), floatBits(1.0f)},
      {"BUMPENVMAT01", 0, D3DTSS_BUMPENVMAT01, floatBits(0.0f), floatBits(1.0f)},
      {"BUMPENVMAT10", 0, D3DTSS_BUMPENVMAT10, floatBits(0.0f), floatBits(1.0f)},
      {"BUMPENVMAT11", 0, D3DTSS_BUMPENVMAT11, floatBits(0.0f), floatBits(1.0f)},
      {"BUMPENVLSCALE", 0, D3DTSS_BUMPENVLSCALE, floatBits(0.0f), floatBits(2.0f)},
      {"BUMPENVLOFFSET", 0, D3DTSS_BUMPENVLOFFSET, floatBits(0.0f), floatBits(0.5f)},
      {"COLORARG0", 0, D3DTSS_COLORARG0, D3DTA_CURRENT, D3DTA_TFACTOR},
      {"ALPHAARG0", 0, D3DTSS_ALPHAARG0, D3DTA_CURRENT, D3DTA_TFACTOR},
      {"CONSTANT", 0, D3DTSS_CONSTANT, 0, kGreen},
      {"stage 2 COLOROP", 2, D3DTSS_COLOROP, D3DTOP_DISABLE, D3DTOP_SELECTARG2},
  };
  for (const auto& u : unchanged) {
    cases.push_back(
        textured(u.name).stage(u.stage, u.type, u.first, u.second).expect(kRed, kRed));
  }
  return cases;
}

std::vector<Case> samplerStateCases() {
  const double quarter = 0.25;
  std::vector<Case> cases = {
      // u runs to 2: 1.25 at (10, 8).
      textured("ADDRESSU")
          .sampler(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP)
          .texture(Texture::kRedGreen, 0, 0, 2, 1)
          .at(10, 8)
          .expect(kRed, kGreen),
      textured("ADDRESSV")
          .sampler(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP)
          .texture(Texture::kRedOverGreen, 0, 0, 1, 2)
          .at(8, 10)
          .expect(kRed, kGreen),
      textured("BORDERCOLOR")
          .sampler(0, D3DSAMP_BORDERCOLOR, kBlue, 0x80FFFF00u)
          .withSampler(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER)
          .texture(Texture::kRedGreen, 0, 0, 2, 1)
          .at(10, 8)
          .expect(kBlue, 0xFFFFFF00u),
      // u of 0.375 is a quarter of the way from the first texel's centre to
      // the second's.
      textured("MAGFILTER")
          .sampler(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT, D3DTEXF_LINEAR)
          .at(6, 8)
          .expect(kRed, argb(1, 1 - quarter, quarter, 0)),
      // Two texels a pixel, each pixel's centre a quarter texel past a
      // black texel's centre towards a white one.
      textured("MINFILTER")
          .sampler(0, D3DSAMP_MINFILTER, D3DTEXF_POINT, D3DTEXF_LINEAR)
          .texture(Texture::kStripes, 0.75f / 32, 0, 1 + 0.75f / 32, 1)
          .at(8, 8)
          .expect(kBlack, argb(1, quarter, quarter, quarter)),
      // 32 texels over 16 pixels: level 1.
      textured("MIPFILTER")
          .sampler(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE, D3DTEXF_POINT)
          .texture(Texture::kMips)
          .at(8, 8)
          .expect(kRed, kGreen),
      textured("MIPMAPLODBIAS")
          .sampler(0, D3DSAMP_MIPMAPLODBIAS, floatBits(0.0f), floatBits(1.0f))
          .withSampler(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT)
          .texture(Texture::kMips)
          .at(8, 8)
          .expect(kGreen, kBlue),
      textured("MAXMIPLEVEL")
          .sampler(0, D3DSAMP_MAXMIPLEVEL, 0, 2)
          .withSampler(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT)
          .texture(Texture::kMips)
          .at(8, 8)
          .expect(kGreen, kBlue),
      // Two texels a pixel across, one down: isotropic filtering takes the
      // level of the longer axis, anisotropic that of the shorter one.
      textured("MAXANISOTROPY")
          .sampler(0, D3DSAMP_MAXANISOTROPY, 1, 4)
          .withSampler(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC)
          .withSampler(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT)
          .texture(Texture::kWideMips)
          .at(8, 8)
          .expect(kGreen, kRed),
  };
  // States this draw does not read: the third address of a plain texture,
  // the element of a texture of one, the displacement map's offset, and a
  // sampler without a texture.
  const struct {
    const char* name;
    uint32_t sampler;
    D3DSAMPLERSTATETYPE type;
    uint32_t first, second;
  } unchanged[] = {
      {"ADDRESSW", 0, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
      {"ELEMENTINDEX", 0, D3DSAMP_ELEMENTINDEX, 0, 1},
      {"DMAPOFFSET", 0, D3DSAMP_DMAPOFFSET, 256, 0},
      {"sampler 1 MAGFILTER", 1, D3DSAMP_MAGFILTER, D3DTEXF_POINT, D3DTEXF_LINEAR},
  };
  for (const auto& u : unchanged) {
    cases.push_back(
        textured(u.name).sampler(u.sampler, u.type, u.first, u.second).expect(kRed, kRed));
  }
  return cases;
}

}  // namespace state_change
