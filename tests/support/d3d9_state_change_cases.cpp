// The render states, one case each (two for a pair Direct3D sets as one),
// with the pixels worked out from Direct3D 9's rules. Unless a case says
// otherwise: the target is cleared to blue with depth 1 and stencil 0, a
// green quad at depth 0.5 covers it, stage 0 modulates the texture
// with the diffuse colour (without a texture: the diffuse colour) and takes
// the diffuse alpha, nothing is lit, culled or depth-tested, and (8, 8) is read.
#include "tests/support/colour_expect.h"
#include "tests/support/d3d9_state_change_case.h"

using namespace platform;

namespace state_change {

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

// A channel of a colour as a real.
double channel(uint32_t c, int shift) { return double((c >> shift) & 0xFF) / 255.0; }

void directionalLight(IDirect3DDevice9* d, float diffuse, float specular) {
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {diffuse, diffuse, diffuse, 1.0f};
  l.Specular = {specular, specular, specular, 1.0f};
  l.Direction = {0.0f, 0.0f, 1.0f};
  d->SetLight(0, &l);
  d->LightEnable(0, 1);
}

// Lit by half of a white light falling straight onto the quad.
void halfLight(IDirect3DDevice9* d) { directionalLight(d, 0.5f, 0.0f); }
void wholeLight(IDirect3DDevice9* d) { directionalLight(d, 1.0f, 0.0f); }

// A material of a grey ambient, a red (opaque) diffuse and a white
// specular colour of power 1; emissive only when asked.
D3DMATERIAL9 materialOf(float emissive) {
  D3DMATERIAL9 m{};
  m.Ambient = {0.25f, 0.25f, 0.25f, 1.0f};
  m.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
  m.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
  m.Emissive = {emissive, emissive, emissive, 1.0f};
  m.Power = 1.0f;
  return m;
}
void material(IDirect3DDevice9* d) {
  const D3DMATERIAL9 m = materialOf(0.0f);
  d->SetMaterial(&m);
}
void emissiveMaterial(IDirect3DDevice9* d) {
  const D3DMATERIAL9 m = materialOf(0.25f);
  d->SetMaterial(&m);
}
void whiteAmbientMaterial(IDirect3DDevice9* d) {
  D3DMATERIAL9 m{};
  m.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  m.Diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
  d->SetMaterial(&m);
}
// The material above under a white light that has only a specular part.
void specularLight(IDirect3DDevice9* d) {
  material(d);
  directionalLight(d, 0.0f, 1.0f);
}
void materialAndLight(IDirect3DDevice9* d) {
  material(d);
  wholeLight(d);
}

// Keeps what lies right of the middle (x >= 0).
void rightHalfPlane(IDirect3DDevice9* d) {
  const float plane[4] = {1, 0, 0, 0};
  d->SetClipPlane(0, plane);
}

void topLeftScissor(IDirect3DDevice9* d) {
  const RECT r{0, 0, 8, 8};
  d->SetScissorRect(&r);
}

// Table fog's colour over the blue quad at depth 0.5 with a fog factor f
// (1: no fog): f C + (1 - f) F.
uint32_t fogged(double f, uint32_t fog = kRed) {
  return argb(1, (1 - f) * channel(fog, 16), (1 - f) * channel(fog, 8),
              f + (1 - f) * channel(fog, 0));
}

// N.H at the quad's corners (+-1, +-1, 0.5) for a light along +z seen from
// the camera at the origin: H = norm(norm(-P) + (0, 0, -1)).
const double kLocalHighlight = 0.8165;

}  // namespace

std::vector<Case> renderStateCases() {
  const double as = 128.0 / 255.0;   // source alpha 0x80
  const double quarter = 64.0 / 255.0;
  const double ad = 128.0 / 255.0;   // destination alpha 0x80
  const double half = 128.0 / 255.0;
  std::vector<Case> cases = {
      // Depth.
      Case("ZENABLE").render(D3DRS_ZENABLE, 0, 1).clear(kBlue, 0.25f).expect(kGreen, kBlue),
      Case("ZFUNC")
          .render(D3DRS_ZFUNC, D3DCMP_LESS, D3DCMP_GREATER)
          .with(D3DRS_ZENABLE, 1)
          .clear(kBlue, 0.75f)
          .expect(kGreen, kBlue),
      Case("ZWRITEENABLE")
          .render(D3DRS_ZWRITEENABLE, 1, 0)
          .with(D3DRS_ZENABLE, 1)
          .with(D3DRS_ZFUNC, D3DCMP_LESS)
          .draw(Scene::kTwoQuads, kGreen, 0.5f)
          .second(kRed, 0.6f)
          .expect(kGreen, kRed),
      // Stencil: the second quad shows what the first left in the buffer.
      Case("STENCILENABLE")
          .render(D3DRS_STENCILENABLE, 0, 1)
          .with(D3DRS_STENCILFUNC, D3DCMP_EQUAL)
          .with(D3DRS_STENCILREF, 1)
          .expect(kGreen, kBlue),
      Case("STENCILFUNC")
          .render(D3DRS_STENCILFUNC, D3DCMP_EQUAL, D3DCMP_NOTEQUAL)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_STENCILREF, 1)
          .expect(kBlue, kGreen),
      Case("STENCILREF")
          .render(D3DRS_STENCILREF, 3, 2)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_STENCILFUNC, D3DCMP_EQUAL)
          .clear(kBlue, 1.0f, 3)
          .expect(kGreen, kBlue),
      Case("STENCILMASK")
          .render(D3DRS_STENCILMASK, 0x1, 0xFF)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_STENCILFUNC, D3DCMP_EQUAL)
          .with(D3DRS_STENCILREF, 1)
          .clear(kBlue, 1.0f, 3)
          .expect(kGreen, kBlue),
      Case("STENCILPASS")
          .render(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_STENCILFUNC, D3DCMP_EQUAL)
          .draw(Scene::kTwoQuads, kGreen)
          .second(kRed, 0.5f)
          .expect(kRed, kGreen),
      Case("STENCILFAIL")
          .render(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_STENCILFUNC, D3DCMP_EQUAL)
          .with(D3DRS_STENCILREF, 1)
          .draw(Scene::kTwoQuads, kGreen)
          .second(kRed, 0.5f)
          .expect(kBlue, kRed),
      Case("STENCILZFAIL")
          .render(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_STENCILFUNC, D3DCMP_EQUAL)
          .with(D3DRS_ZENABLE, 1)
          .draw(Scene::kTwoQuads, kGreen, 0.5f)
          .second(kRed, 0.1f)
          .clear(kBlue, 0.25f)
          .expect(kRed, kBlue),
      Case("STENCILWRITEMASK")
          .render(D3DRS_STENCILWRITEMASK, 0xFF, 0)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_STENCILFUNC, D3DCMP_EQUAL)
          .with(D3DRS_STENCILPASS, D3DSTENCILOP_INCR)
          .draw(Scene::kTwoQuads, kGreen)
          .second(kRed, 0.5f)
          .expect(kGreen, kRed),
      // Counter-clockwise faces take the CCW states in two-sided mode.
      Case("TWOSIDEDSTENCILMODE")
          .render(D3DRS_TWOSIDEDSTENCILMODE, 0, 1)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_STENCILFUNC, D3DCMP_NEVER)
          .with(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS)
          .draw(Scene::kCcwQuads, kGreen)
          .second(kGreen, 0.5f)
          .expect(kBlue, kGreen),
      Case("CCW_STENCILFUNC")
          .render(D3DRS_CCW_STENCILFUNC, D3DCMP_NEVER, D3DCMP_ALWAYS)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_TWOSIDEDSTENCILMODE, 1)
          .draw(Scene::kCcwQuads, kGreen)
          .second(kGreen, 0.5f)
          .expect(kBlue, kGreen),
      Case("CCW_STENCILPASS")
          .render(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_TWOSIDEDSTENCILMODE, 1)
          .with(D3DRS_CCW_STENCILFUNC, D3DCMP_EQUAL)
          .draw(Scene::kCcwQuads, kGreen)
          .second(kRed, 0.5f)
          .expect(kRed, kGreen),
      Case("CCW_STENCILFAIL")
          .render(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_TWOSIDEDSTENCILMODE, 1)
          .with(D3DRS_CCW_STENCILFUNC, D3DCMP_EQUAL)
          .with(D3DRS_STENCILREF, 1)
          .draw(Scene::kCcwQuads, kGreen)
          .second(kRed, 0.5f)
          .expect(kBlue, kRed),
      Case("CCW_STENCILZFAIL")
          .render(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR)
          .with(D3DRS_STENCILENABLE, 1)
          .with(D3DRS_TWOSIDEDSTENCILMODE, 1)
          .with(D3DRS_CCW_STENCILFUNC, D3DCMP_EQUAL)
          .with(D3DRS_ZENABLE, 1)
          .draw(Scene::kCcwQuads, kGreen, 0.5f)
          .second(kRed, 0.1f)
          .clear(kBlue, 0.25f)
          .expect(kRed, kBlue),
      // Blending over an A8R8G8B8 target: alpha blends with the colour.
      Case("ALPHABLENDENABLE")
          .render(D3DRS_ALPHABLENDENABLE, 0, 1)
          .with(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA)
          .with(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)
          .draw(Scene::kQuad, 0x80FF0000u)
          .expect(0x80FF0000u, argb(as * as + (1 - as), as, 0, 1 - as)),
      Case("SRCBLEND")
          .render(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA, D3DBLEND_DESTALPHA)
          .with(D3DRS_ALPHABLENDENABLE, 1)
          .with(D3DRS_DESTBLEND, D3DBLEND_ZERO)
          .draw(Scene::kQuad, 0x40FF8000u)
          .clear(0x80800000u)
          .expect(argb(quarter * quarter, quarter, half * quarter, 0),
                  argb(quarter * ad, ad, half * ad, 0)),
      // As the engine sets a pass's blend: both factors at once, the second
      // pair reading the target's alpha of 0x80.
      Case("SRCBLEND and DESTBLEND")
          .render(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA, D3DBLEND_DESTALPHA)
          .render(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, D3DBLEND_INVDESTALPHA)
          .with(D3DRS_ALPHABLENDENABLE, 1)
          .draw(Scene::kQuad, 0xFFFF8000u)
          .clear(0x80800000u)
          .expect(0xFFFF8000u, argb(ad + ad * (1 - ad), ad + half * (1 - ad), half * ad, 0)),
      Case("DESTBLEND")
          .render(D3DRS_DESTBLEND, D3DBLEND_ZERO, D3DBLEND_INVDESTALPHA)
          .with(D3DRS_ALPHABLENDENABLE, 1)
          .draw(Scene::kQuad, 0xFF008000u)
          .clear(0x80800000u)
          .expect(0xFF008000u, argb(1, half * (1 - ad), half, 0)),
      Case("BLENDOP")
          .render(D3DRS_BLENDOP, D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT)
          .with(D3DRS_ALPHABLENDENABLE, 1)
          .with(D3DRS_DESTBLEND, D3DBLEND_ONE)
          .draw(Scene::kQuad, 0xFF808080u)
          .clear(0xFF404040u)
          .expect(0xFFC0C0C0u, 0x00404040u),
      Case("SEPARATEALPHABLENDENABLE")
          .render(D3DRS_SEPARATEALPHABLENDENABLE, 0, 1)
          .with(D3DRS_ALPHABLENDENABLE, 1)
          .with(D3DRS_DESTBLEND, D3DBLEND_ONE)
          .with(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO)
          .with(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO)
          .draw(Scene::kQuad, 0x40808080u)
          .clear(0x80404040u)
          .expect(0xC0C0C0C0u, 0x00C0C0C0u),
      Case("SRCBLENDALPHA")
          .render(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE, D3DBLEND_ZERO)
          .with(D3DRS_ALPHABLENDENABLE, 1)
          .with(D3DRS_SEPARATEALPHABLENDENABLE, 1)
          .with(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO)
          .draw(Scene::kQuad, 0x40808080u)
          .clear(0x80404040u)
          .expect(0x40808080u, 0x00808080u),
      Case("DESTBLENDALPHA")
          .render(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO, D3DBLEND_ONE)
          .with(D3DRS_ALPHABLENDENABLE, 1)
          .with(D3DRS_SEPARATEALPHABLENDENABLE, 1)
          .with(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO)
          .draw(Scene::kQuad, 0x40808080u)
          .clear(0x80404040u)
          .expect(0x00808080u, 0x80808080u),
      Case("BLENDOPALPHA")
          .render(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD, D3DBLENDOP_REVSUBTRACT)
          .with(D3DRS_ALPHABLENDENABLE, 1)
          .with(D3DRS_SEPARATEALPHABLENDENABLE, 1)
          .with(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE)
          .draw(Scene::kQuad, 0x40808080u)
          .clear(0x80404040u)
          .expect(0xC0808080u, 0x40808080u),
      Case("BLENDFACTOR")
          .render(D3DRS_BLENDFACTOR, 0xFFFFFFFFu, 0x80408020u)
          .with(D3DRS_ALPHABLENDENABLE, 1)
          .with(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR)
          .draw(Scene::kQuad, kWhite)
          .expect(kWhite, 0x80408020u),
      // The alpha test on the quad's alpha of 0x80.
      Case("ALPHATESTENABLE")
          .render(D3DRS_ALPHATESTENABLE, 0, 1)
          .with(D3DRS_ALPHAFUNC, D3DCMP_GREATER)
          .with(D3DRS_ALPHAREF, 144)
          .draw(Scene::kQuad, 0x80FFFFFFu)
          .expect(0x80FFFFFFu, kBlue),
      Case("ALPHAFUNC")
          .render(D3DRS_ALPHAFUNC, D3DCMP_GREATER, D3DCMP_GREATEREQUAL)
          .with(D3DRS_ALPHATESTENABLE, 1)
          .with(D3DRS_ALPHAREF, 128)
          .draw(Scene::kQuad, 0x80FFFFFFu)
          .expect(kBlue, 0x80FFFFFFu),
      Case("ALPHAREF")
          .render(D3DRS_ALPHAREF, 144, 112)
          .with(D3DRS_ALPHATESTENABLE, 1)
          .with(D3DRS_ALPHAFUNC, D3DCMP_GREATER)
          .draw(Scene::kQuad, 0x80FFFFFFu)
          .expect(kBlue, 0x80FFFFFFu),
      // Table fog of a blue quad at depth 0.5 towards red: linear from 0 to
      // 1 leaves half of it.
      Case("FOGENABLE")
          .render(D3DRS_FOGENABLE, 0, 1)
          .with(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR)
          .with(D3DRS_FOGCOLOR, kRed)
          .with(D3DRS_FOGEND, floatBits(1.0f))
          .draw(Scene::kLit, kBlue)
          .expect(kBlue, fogged(0.5)),
      Case("FOGCOLOR")
          .render(D3DRS_FOGCOLOR, kRed, kGreen)
          .with(D3DRS_FOGENABLE, 1)
          .with(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR)
          .with(D3DRS_FOGEND, floatBits(1.0f))
          .draw(Scene::kLit, kBlue)
          .expect(fogged(0.5), fogged(0.5, kGreen)),
      Case("FOGTABLEMODE")
          .render(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR, D3DFOG_EXP)
          .with(D3DRS_FOGENABLE, 1)
          .with(D3DRS_FOGCOLOR, kRed)
          .with(D3DRS_FOGEND, floatBits(1.0f))
          .with(D3DRS_FOGDENSITY, floatBits(1.0f))
          .draw(Scene::kLit, kBlue)
          .expect(fogged(0.5), fogged(0.6065)),
      Case("FOGSTART")
          .render(D3DRS_FOGSTART, floatBits(0.0f), floatBits(0.25f))
          .with(D3DRS_FOGENABLE, 1)
          .with(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR)
          .with(D3DRS_FOGCOLOR, kRed)
          .with(D3DRS_FOGEND, floatBits(1.0f))
          .draw(Scene::kLit, kBlue)
          .expect(fogged(0.5), fogged(0.6667)),
      Case("FOGEND")
          .render(D3DRS_FOGEND, floatBits(1.0f), floatBits(0.75f))
          .with(D3DRS_FOGENABLE, 1)
          .with(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR)
          .with(D3DRS_FOGCOLOR, kRed)
          .draw(Scene::kLit, kBlue)
          .expect(fogged(0.5), fogged(0.3333)),
      Case("FOGDENSITY")
          .render(D3DRS_FOGDENSITY, floatBits(1.0f), floatBits(2.0f))
          .with(D3DRS_FOGENABLE, 1)
          .with(D3DRS_FOGTABLEMODE, D3DFOG_EXP)
          .with(D3DRS_FOGCOLOR, kRed)
          .draw(Scene::kLit, kBlue)
          .expect(fogged(0.6065), fogged(0.3679)),
      // Vertex fog: by the camera-space depth, or by the distance from the
      // camera (1.5 at every corner) with range fog.
      Case("FOGVERTEXMODE")
          .render(D3DRS_FOGVERTEXMODE, D3DFOG_NONE, D3DFOG_LINEAR)
          .with(D3DRS_FOGENABLE, 1)
          .with(D3DRS_FOGCOLOR, kRed)
          .with(D3DRS_FOGEND, floatBits(1.0f))
          .draw(Scene::kLit, kBlue)
          .expect(kBlue, fogged(0.5))
          .through(kFixedFunction),
      Case("RANGEFOGENABLE")
          .render(D3DRS_RANGEFOGENABLE, 0, 1)
          .with(D3DRS_FOGENABLE, 1)
          .with(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR)
          .with(D3DRS_FOGCOLOR, kRed)
          .with(D3DRS_FOGEND, floatBits(2.0f))
          .draw(Scene::kLit, kBlue)
          .expect(fogged(0.75), fogged(0.25))
          .through(kFixedFunction),
      // The vertices' specular colour added after the stages.
      Case("SPECULARENABLE")
          .render(D3DRS_SPECULARENABLE, 0, 1)
          .draw(Scene::kQuad, kRed)
          .specular(kBlue)
          .expect(kRed, 0xFFFF00FFu)
          .through(kFixedFunction),
      // Lighting: the vertices' colour is the diffuse and the ambient
      // colour unless a case says otherwise.
      Case("LIGHTING")
          .render(D3DRS_LIGHTING, 0, 1)
          .prepare(halfLight)
          .draw(Scene::kLit, kGreen)
          .expect(kGreen, argb(1, 0, 0.5, 0))
          .through(kFixedFunction),
      Case("AMBIENT")
          .render(D3DRS_AMBIENT, 0xFF404040u, 0xFF808080u)
          .with(D3DRS_LIGHTING, 1)
          .prepare(whiteAmbientMaterial)
          .draw(Scene::kLit, kGreen)
          .expect(0xFF404040u, 0xFF808080u)
          .through(kFixedFunction),
      Case("COLORVERTEX")
          .render(D3DRS_COLORVERTEX, 1, 0)
          .with(D3DRS_LIGHTING, 1)
          .with(D3DRS_AMBIENT, kWhite)
          .with(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1)
          .with(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL)
          .prepare(material)
          .draw(Scene::kLit, kGreen)
          .expect(kGreen, 0xFF404040u)
          .through(kFixedFunction),
      // An unnormalised normal of length 2 doubles the light.
      Case("NORMALIZENORMALS")
          .render(D3DRS_NORMALIZENORMALS, 0, 1)
          .with(D3DRS_LIGHTING, 1)
          .prepare(halfLight)
          .draw(Scene::kLit, kGreen)
          .normal(2.0f)
          .expect(kGreen, argb(1, 0, 0.5, 0))
          .through(kFixedFunction),
      // The highlight of a light along +z: from the camera at the origin,
      // or from the far viewer along -z, where N.H is 1.
      Case("LOCALVIEWER")
          .render(D3DRS_LOCALVIEWER, 1, 0)
          .with(D3DRS_LIGHTING, 1)
          .with(D3DRS_SPECULARENABLE, 1)
          .with(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL)
          .prepare(specularLight)
          .draw(Scene::kLit, kBlack)
          .expect(argb(1, kLocalHighlight, kLocalHighlight, kLocalHighlight), kWhite)
          .through(kFixedFunction),
      Case("DIFFUSEMATERIALSOURCE")
          .render(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1, D3DMCS_MATERIAL)
          .with(D3DRS_LIGHTING, 1)
          .prepare(materialAndLight)
          .draw(Scene::kLit, kGreen)
          .expect(kGreen, kRed)
          .through(kFixedFunction),
      Case("SPECULARMATERIALSOURCE")
          .render(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL, D3DMCS_COLOR1)
          .with(D3DRS_LIGHTING, 1)
          .with(D3DRS_SPECULARENABLE, 1)
          .prepare(specularLight)
          .draw(Scene::kLit, kGreen)
          .expect(argb(1, kLocalHighlight, kLocalHighlight, kLocalHighlight),
                  argb(1, 0, kLocalHighlight, 0))
          .through(kFixedFunction),
      Case("AMBIENTMATERIALSOURCE")
          .render(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL, D3DMCS_COLOR1)
          .with(D3DRS_LIGHTING, 1)
          .with(D3DRS_AMBIENT, kWhite)
          .prepare(material)
          .draw(Scene::kLit, kGreen)
          .expect(0xFF404040u, kGreen)
          .through(kFixedFunction),
      Case("EMISSIVEMATERIALSOURCE")
          .render(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL, D3DMCS_COLOR1)
          .with(D3DRS_LIGHTING, 1)
          .prepare(emissiveMaterial)
          .draw(Scene::kLit, kGreen)
          .expect(0xFF404040u, kGreen)
          .through(kFixedFunction),
      // Clipping, scissoring and masks.
      Case("CLIPPLANEENABLE")
          .render(D3DRS_CLIPPLANEENABLE, 0, 1)
          .prepare(rightHalfPlane)
          .draw(Scene::kLit, kGreen)
          .at(4, 8)
          .expect(kGreen, kBlue),
      // Outside the rectangle: the clear (in the state of the draw before,
      // so kept to the rectangle before the second draw), and only the
      // draw without the test.
      Case("SCISSORTESTENABLE")
          .render(D3DRS_SCISSORTESTENABLE, 1, 0)
          .prepare(topLeftScissor)
          .at(12, 12)
          .expect(kBlue, kGreen, kBlue),
      Case("COLORWRITEENABLE")
          .render(D3DRS_COLORWRITEENABLE, 0xF, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA)
          .draw(Scene::kQuad, 0x40FF0000u)
          .clear(0xFF8080FFu)
          .expect(0x40FF0000u, 0x40FF80FFu),
      // The quad is clockwise, Direct3D's front face.
      Case("CULLMODE").render(D3DRS_CULLMODE, D3DCULL_CCW, D3DCULL_CW).expect(kGreen, kBlue),
      // Away from the edges and the diagonal.
      Case("FILLMODE")
          .render(D3DRS_FILLMODE, D3DFILL_SOLID, D3DFILL_WIREFRAME)
          .at(4, 8)
          .expect(kGreen, kBlue),
      // (4, 4) of the first triangle: half the top left corner, a quarter
      // each of the two beside it; flat, the triangle's first vertex.
      Case("SHADEMODE")
          .render(D3DRS_SHADEMODE, D3DSHADE_GOURAUD, D3DSHADE_FLAT)
          .draw(Scene::kGradient)
          .at(4, 4)
          .expect(argb(1, 0.5, 0.25, 0.25), kRed),
      Case("DEPTHBIAS")
          .render(D3DRS_DEPTHBIAS, floatBits(0.0f), floatBits(0.1f))
          .with(D3DRS_ZENABLE, 1)
          .with(D3DRS_ZFUNC, D3DCMP_LESS)
          .clear(kBlue, 0.55f)
          .expect(kGreen, kBlue),
      // Depth 0.5 at (8, 8), rising 1/16 a pixel.
      Case("SLOPESCALEDEPTHBIAS")
          .render(D3DRS_SLOPESCALEDEPTHBIAS, floatBits(0.0f), floatBits(2.0f))
          .with(D3DRS_ZENABLE, 1)
          .with(D3DRS_ZFUNC, D3DCMP_LESS)
          .draw(Scene::kSloped)
          .clear(kBlue, 0.55f)
          .expect(kGreen, kBlue),
      // A point of size 4 covers the pixels 6 to 9 each way.
      Case("POINTSIZE")
          .render(D3DRS_POINTSIZE, floatBits(1.0f), floatBits(4.0f))
          .draw(Scene::kPoint)
          .at(9, 9)
          .expect(kBlue, kGreen),
      Case("TEXTUREFACTOR")
          .render(D3DRS_TEXTUREFACTOR, kRed, 0x80008000u)
          .withStage(0, D3DTSS_COLORARG1, D3DTA_TFACTOR)
          .withStage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1)
          .withStage(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR)
          .expect(kRed, 0x80008000u)
          .through(kFixedFunction),
  };
  // States that change nothing of this draw by Direct3D's rules: multisample
  // and line states on triangles of a plain target, point states on
  // triangles, blending of vertices, tessellation, the other targets'
  // masks, wrapping without a texture.
  const struct {
    const char* name;
    D3DRENDERSTATETYPE type;
    uint32_t first, second;
  } unchanged[] = {
      {"LASTPIXEL", D3DRS_LASTPIXEL, 1, 0},
      {"DITHERENABLE", D3DRS_DITHERENABLE, 0, 1},
      {"WRAP0", D3DRS_WRAP0, 0, 3},
      {"WRAP7", D3DRS_WRAP7, 0, 1},
      {"WRAP8", D3DRS_WRAP8, 0, 1},
      {"WRAP15", D3DRS_WRAP15, 0, 1},
      {"CLIPPING", D3DRS_CLIPPING, 1, 0},
      {"VERTEXBLEND", D3DRS_VERTEXBLEND, 0, 256},  // one matrix, weight 1
      {"POINTSIZE_MIN", D3DRS_POINTSIZE_MIN, floatBits(1.0f), floatBits(8.0f)},
      {"POINTSPRITEENABLE", D3DRS_POINTSPRITEENABLE, 0, 1},
      {"POINTSCALEENABLE", D3DRS_POINTSCALEENABLE, 0, 1},
      {"POINTSCALE_A", D3DRS_POINTSCALE_A, floatBits(1.0f), floatBits(0.0f)},
      {"POINTSCALE_B", D3DRS_POINTSCALE_B, floatBits(0.0f), floatBits(1.0f)},
      {"POINTSCALE_C", D3DRS_POINTSCALE_C, floatBits(0.0f), floatBits(1.0f)},
      {"MULTISAMPLEANTIALIAS", D3DRS_MULTISAMPLEANTIALIAS, 1, 0},
      {"PATCHEDGESTYLE", D3DRS_PATCHEDGESTYLE, 0, 1},
      {"POINTSIZE_MAX", D3DRS_POINTSIZE_MAX, floatBits(64.0f), floatBits(2.0f)},
      {"INDEXEDVERTEXBLENDENABLE", D3DRS_INDEXEDVERTEXBLENDENABLE, 0, 1},
      {"TWEENFACTOR", D3DRS_TWEENFACTOR, floatBits(0.0f), floatBits(0.5f)},
      {"POSITIONDEGREE", D3DRS_POSITIONDEGREE, 3, 1},
      {"NORMALDEGREE", D3DRS_NORMALDEGREE, 1, 2},
      {"ANTIALIASEDLINEENABLE", D3DRS_ANTIALIASEDLINEENABLE, 0, 1},
      {"MINTESSELLATIONLEVEL", D3DRS_MINTESSELLATIONLEVEL, floatBits(1.0f), floatBits(4.0f)},
      {"MAXTESSELLATIONLEVEL", D3DRS_MAXTESSELLATIONLEVEL, floatBits(1.0f), floatBits(4.0f)},
      {"ADAPTIVETESS_X", D3DRS_ADAPTIVETESS_X, floatBits(0.0f), floatBits(1.0f)},
      {"ADAPTIVETESS_Y", D3DRS_ADAPTIVETESS_Y, floatBits(0.0f), floatBits(1.0f)},
      {"ADAPTIVETESS_Z", D3DRS_ADAPTIVETESS_Z, floatBits(1.0f), floatBits(0.0f)},
      {"ADAPTIVETESS_W", D3DRS_ADAPTIVETESS_W, floatBits(0.0f), floatBits(1.0f)},
      {"ENABLEADAPTIVETESSELLATION", D3DRS_ENABLEADAPTIVETESSELLATION, 0, 1},
      {"COLORWRITEENABLE1", D3DRS_COLORWRITEENABLE1, 0xF, 0},
      {"COLORWRITEENABLE2", D3DRS_COLORWRITEENABLE2, 0xF, 0},
      {"COLORWRITEENABLE3", D3DRS_COLORWRITEENABLE3, 0xF, 0},
  };
  for (const auto& u : unchanged) {
    cases.push_back(Case(u.name).render(u.type, u.first, u.second).expect(kGreen, kGreen));
  }
  return cases;
}

}  // namespace state_change
