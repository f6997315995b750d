// Runs the state-change cases (d3d9_state_change_case.h) on a device with a
// 16 x 16 back buffer: a case's states and objects are set, then for the
// first value, the second and the first again the changed state is set
// alone, the target cleared, the scene drawn in a scene of its own and the
// back buffer read back through GetRenderTargetData and a lock of the
// system-memory copy; afterwards every state the case touched goes back to
// what the device held when the rig was made. The scene is drawn through
// the fixed-function pipeline or, asked for, through a vs_2_0 and ps_2_0
// pair that hands the colour on (or modulates stage 0's texture with it,
// keeping the diffuse alpha, as the fixed-function default does). A frame
// that does not end within a bounded time fails its case instead of
// hanging the test.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_state.h"
#include "tests/support/d3d9_state_change_case.h"

namespace state_change {

class Rig {
 public:
  using StateOf = std::function<const platform::DeviceState&()>;
  // `state` answers the device's state record. Unless `defaultStage`, the
  // device's stage 0 takes the diffuse alpha from now on (its default takes
  // the texture's, which is the diffuse one only while no texture is bound).
  Rig(platform::IDirect3DDevice9* device, StateOf state, bool defaultStage = false);
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  using Check = std::function<void(const Case& c, int run, uint32_t pixel)>;
  // Every case drawn through `pipeline`: its states set, its three runs,
  // each handed to `check` after its read-back, its states back. The
  // number of cases run.
  int runCases(const std::vector<Case>& cases, Pipeline pipeline, const Check& check);

  // Sets the case's states and objects.
  void begin(const Case& c);
  // Run 0, 1 or 2 (the first value, the second, the first again): the
  // pixel read at the case's place; 0xDEADBEEF when a call failed (with a
  // test failure naming it).
  uint32_t run(const Case& c, int index, bool shaders);
  // The case's scene alone, into whatever the target holds (inside a
  // scene), and the pixel the back buffer holds at (x, y).
  void draw(const Case& c, bool shaders) { drawScene(c, shaders, false); }
  uint32_t readPixel(int x, int y);
  // The scene's last draw call again, as it was made.
  platform::HRESULT drawLastAgain();
  // Every state back; the target cleared to black.
  void end();
  // How long a frame may take before it counts as one that never ends.
  void limitFrames(std::chrono::milliseconds limit) { m_frameLimit = limit; }

 private:
  struct LastDraw {
    platform::D3DPRIMITIVETYPE type = platform::D3DPT_TRIANGLESTRIP;
    uint32_t start = 0;
    uint32_t count = 0;
  };
  void set(const StateName& name, uint32_t value);
  // The case's scene, or the same far outside the target.
  void drawScene(const Case& c, bool shaders, bool outside);
  platform::IDirect3DBaseTexture9* texture(Texture t);
  bool makeShaders();
  // Waits for the frame's commands to have run, at most a bounded time;
  // false for a frame that does not end.
  bool frameEnded();

  platform::IDirect3DDevice9* m_device;
  StateOf m_state;
  // What the device held when the rig was made.
  std::vector<uint32_t> m_renderStates;
  std::vector<uint32_t> m_stageStates;
  std::vector<uint32_t> m_samplerStates;
  platform::D3DMATERIAL9 m_material{};
  platform::RECT m_scissor{};
  float m_plane[4] = {};
  platform::IDirect3DVertexDeclaration9* m_transformed = nullptr;
  platform::IDirect3DVertexDeclaration9* m_lit = nullptr;
  platform::IDirect3DVertexDeclaration9* m_clip = nullptr;
  platform::IDirect3DVertexBuffer9* m_vertices = nullptr;
  platform::IDirect3DSurface9* m_back = nullptr;
  platform::IDirect3DSurface9* m_copy = nullptr;
  platform::IDirect3DVertexShader9* m_passThrough = nullptr;
  platform::IDirect3DPixelShader9* m_colourPixels = nullptr;
  platform::IDirect3DPixelShader9* m_texturePixels = nullptr;
  platform::IDirect3DQuery9* m_frameEnd = nullptr;
  std::map<Texture, platform::IDirect3DBaseTexture9*> m_textures;
  LastDraw m_last;
  // A frame of a few quads, on a machine that other work shares.
  std::chrono::milliseconds m_frameLimit{20000};
};

}  // namespace state_change
