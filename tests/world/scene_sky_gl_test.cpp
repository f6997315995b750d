// The scene sky drawn through the engine on the OpenGL device with shader
// programs on, with the sample's shader package built from its manifest:
// the dome around the camera, its programs chosen by the weather, the
// layer textures on their samplers, the tints and transforms through the
// programs' constant tables, and the device's fog. The camera looks
// straight up at the dome's top, 200 units over the eye; the layer
// textures are of one colour each, so that every pixel of the top shows
// the layers' sum worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_gl/gl_device.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/sky_data.h"
#include "render/texture_manager.h"
#include "render/video_system.h"
#include "tests/files/package_fixture.h"
#include "tests/render/opengl_backend_choice.h"
#include "tests/render/render_core_fixture.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/tools/sample_shader_package.h"
#include "world/scene_sky.h"
#include "world/sky_system.h"

using namespace platform;

namespace scene_sky_gl_test {

class SceneSkyGlTest : private OpenGLBackendChoice, public RenderCoreTest {
 protected:
  SceneSkyGlTest() {
    // Shader programs on, with the adapters detected again after the
    // fixture's reset of the device script.
    test::d3d9Script().openGLShaders = 1;
    makeVideo();
  }

  void SetUp() override {
    folder.writeFile("game.dat", sampleShaderGamePackage());
    ASSERT_TRUE(database.init(false));
    auto world = std::make_unique<WorldSkySystem>();
    core.setSky(std::move(world));
    sky = nullptr;
    skySettings() = SkySettings();
    skySettings().support3dSky = true;
    skyDomeSettings() = SkyDomeSettings();
    start();
    ASSERT_FALSE(video->device.isFixedFunction());
    video->profile().resWidth = 1024;
    video->profile().details = 2;
    // One colour a layer texture: "sky_main" (r 0.4, g 0.6, b 0.8, a 0.2),
    // "sky_clouds" (0, 0.4, 1, a 0.6).
    addTexture("sky_main", {204, 153, 102, 51});
    addTexture("sky_clouds", {255, 102, 0, 153});
    // As after the core's resource load: an attached texture is made at
    // once.
    core.textureManager->allocated = true;
  }
  void TearDown() override {
    core.setSky(nullptr);
    skySettings() = SkySettings();
    skyDomeSettings() = SkyDomeSettings();
  }

  // A 4 x 4 image of one colour (blue, green, red, alpha) imported under
  // `name`.
  void addTexture(const std::string& name, const std::vector<uint8_t>& bgra) {
    ImageBuffer image;
    ASSERT_TRUE(image.allocate(4, 4, 4));
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) std::memcpy(image.pixelAt(x, y), bgra.data(), 4);
    }
    folder.writeFile("assets/.keep", "");
    ASSERT_TRUE(image.saveToFile(folder.enginePath("assets/" + name + ".tga"),
                                 ImageBuffer::SAVE_TGA, 0));
    ASSERT_TRUE(core.textureManager->importExternalTexture("assets\\" + name + ".tga", true));
  }

  // The camera at the origin looking straight up (its forward +y, its right
  // +x), through a perspective of 90 degrees whose w is the view depth.
  void lookUp() {
    ShaderSharedValues& shared = *core.shaderManager->sharedValues();
    const D3DMATRIX view = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};
    const float zf = 5000.0f, zn = 1.0f;
    const D3DMATRIX projection = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, zf / (zf - zn), 1}, {0, 0, -zn * zf / (zf - zn), 0}}};
    shared.view = view;
    shared.projection = projection;
    D3DMATRIX viewProjection{};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) viewProjection.m[i][j] += view.m[i][k] * projection.m[k][j];
      }
    }
    shared.viewProjection = viewProjection;
    core.stateCache->setTransform(D3DTS_VIEW, view);
    core.stateCache->setTransform(D3DTS_PROJECTION, projection);
  }

  // The centre of the frame after one draw of `sky`.
  uint32_t drawnCentre(SceneSky& sky) {
    IDirect3DDevice9* device = video->device.d3dDevice;
    EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u,
                                    1.0f, 0));
    EXPECT_TRUE(video->device.beginScene());
    lookUp();
    EXPECT_TRUE(sky.drawShaded());
    EXPECT_TRUE(video->device.endScene());
    EXPECT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
    auto* gl = static_cast<gl::Device9*>(device);
    const uint32_t w = gl->frontWidth(), h = uint32_t(gl->frontImage().size()) / w;
    return gl->frontImage()[size_t(h / 2) * w + w / 2];
  }

  static void expectRgb(uint32_t want, uint32_t got) {
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(int((want >> shift) & 0xFF), int((got >> shift) & 0xFF), 1)
          << "channel " << shift / 8 << ": want " << std::hex << want << " got " << got;
    }
  }

  SkyResource item{"Harbor"};
};

TEST_F(SceneSkyGlTest, TheTopOfTheDomeShowsTheLayersSumUnderItsFog) {
  // The evening preset in clouds weather: the sky (0.4, 0.3, 0.3), the
  // stars (0.6, 0.6, 0.7) and the clouds (0.6, 0.5, 0.5) all show: sky,
  // stars and clouds; fog density 0.002 towards the horizon (0.75, 0.7,
  // 0.7).
  ZelkSkyDataInstance data;
  for (int mode = 0; mode < kSkyLightModes; ++mode) {
    for (int weather = 0; weather < kSkyWeathers; ++weather) {
      data.records[mode * 4 + weather].applyPreset(mode);
    }
  }
  for (SkyRecord& record : data.records) record.skyFog = 0.002f;
  MemoryStream stream;
  ASSERT_EQ(1728, data.write(stream));
  stream.seekTo(0);
  ASSERT_TRUE(item.holder.loadHeader(&stream));
  SceneSky sky(item);
  ASSERT_TRUE(sky.setLightMode(LightSetMode_Evening));
  ASSERT_TRUE(sky.setWeather(SkyWeather_Clouds));
  // Sky + stars: (0.4, 0.6, 0.8) x (0.4, 0.3, 0.3) + 0.2 x (0.6, 0.6, 0.7)
  // = (0.28, 0.30, 0.38); the clouds (0, 0.4, 1) x (0.6, 0.5, 0.5) = (0,
  // 0.2, 0.5) at alpha 0.6 over them: (0.112, 0.24, 0.452). The top lies
  // 200 over the eye: fog factor exp(-(0.002 x 200)^2) = 0.8521, so
  // (0.2064, 0.3080, 0.4887): (53, 79, 125).
  expectRgb(0x354F7Du, drawnCentre(sky));
  // The clear sky of the same evening: sky + stars alone, (0.28, 0.30,
  // 0.38) fogged: (0.3495, 0.3591, 0.4273): (89, 92, 109).
  ASSERT_TRUE(sky.setWeather(SkyWeather_Clear));
  expectRgb(0x595C6Du, drawnCentre(sky));
}

}  // namespace scene_sky_gl_test
