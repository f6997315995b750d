// A model element drawn through the engine on the OpenGL device with shader
// programs on and the sample's shader package built from its manifest: the
// part's draw picks its dynamic variant by the light, the element writes the
// material's and the light's constants into the programs' tables, and the
// pixels show ambient plus the point light's share worked out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_stream.h"
#include "geometry/light_resource.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_mesh_stream.h"
#include "objects/light.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9_gl/gl_device.h"
#include "render/shader_manager.h"
#include "render/shader_shared_values.h"
#include "tests/files/package_fixture.h"
#include "tests/objects/model_element_fixture.h"
#include "tests/objects/point_light_resource.h"
#include "tests/render/opengl_backend_choice.h"
#include "tests/render/render_core_fixture.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/tools/sample_shader_package.h"

using namespace platform;

namespace model_element_gl_test {

class DeviceTexture : public DXTextureHandler {
 public:
  IDirect3DBaseTexture9* deviceTexture() const override { return texture; }
  IDirect3DTexture9* texture = nullptr;
};

class ModelElementGlTest : private OpenGLBackendChoice, public RenderCoreTest {
 protected:
  ModelElementGlTest() {
    test::d3d9Script().openGLShaders = 1;
    makeVideo();
  }

  void SetUp() override {
    folder.writeFile("game.dat", sampleShaderGamePackage());
    ASSERT_TRUE(database.init(false));
    start();
    ASSERT_FALSE(video->device.isFixedFunction());
    video->profile().details = 1;
    IDirect3DDevice9* device = video->device.d3dDevice;
    ASSERT_EQ(D3D_OK, device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                            &white.texture, nullptr));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, white.texture->LockRect(0, &locked, nullptr, 0));
    const uint32_t texel = 0xFFFFFFFFu;
    std::memcpy(locked.pBits, &texel, 4);
    white.texture->UnlockRect(0);
    white.width = white.height = 1;

    // A point light of colour 0.5 at (0, 0, 3) with radius 10.
    PointLightResource lamp(Vector3(0.5f, 0.5f, 0.5f), Vector3(0.0f, 0.0f, 3.0f), 10.0f);
    record = std::move(lamp.record);
    resource = std::move(lamp.resource);
  }
  void TearDown() override {
    resource.reset();
    if (white.texture) white.texture->Release();
  }

  // The lamp, a game object of the repository the model kit holds.
  std::unique_ptr<Light> makeLamp() {
    std::unique_ptr<Light> lamp(resource->createLight(nullptr, "lamp", false));
    lamp->relight(*record);
    return lamp;
  }

  // The camera at the origin looking along +z, through a perspective of 90
  // degrees whose w is the view depth.
  void lookAhead() {
    ShaderSharedValues& shared = *core.shaderManager->sharedValues();
    const float zf = 100.0f, zn = 1.0f;
    const D3DMATRIX projection = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, zf / (zf - zn), 1}, {0, 0, -zn * zf / (zf - zn), 0}}};
    shared.view = identityMatrix();
    shared.viewInverse = identityMatrix();
    shared.projection = projection;
    shared.viewProjection = projection;
  }

  // The element's mesh becomes a square of 10 x 10 at z = 5 facing the
  // camera, its normals (0, 0, nz).
  static void squareAtFive(ZelkMesh& mesh, float nz) {
    mesh.streams.clear();
    mesh.streams.push_back(createMeshStream(4, 4));
    const float corners[4][2] = {{-5, 5}, {5, 5}, {-5, -5}, {5, -5}};
    for (int i = 0; i < 4; ++i) {
      mesh.streams.back()->setPosition(i, Vector3(corners[i][0], corners[i][1], 5.0f));
      mesh.streams.back()->setNormal(i, Vector3(0.0f, 0.0f, nz));
    }
    mesh.indices = {0, 1, 2, 2, 1, 3};
    MeshPart& part = *mesh.parts.at(0);
    part.range.vertexCount = 4;
    part.range.firstIndex = 0;
    part.range.indexCount = 6;
    part.range.triangleCount = 2;
  }

  uint32_t drawnCentre(ModelElement& element) {
    IDirect3DDevice9* device = video->device.d3dDevice;
    EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u,
                                    1.0f, 0));
    EXPECT_TRUE(video->device.beginScene());
    lookAhead();
    EXPECT_TRUE(element.renderPart(0.0f, nullptr, 0, 0));
    EXPECT_TRUE(video->device.endScene());
    EXPECT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
    auto* gl = static_cast<gl::Device9*>(device);
    const uint32_t w = gl->frontWidth(), h = uint32_t(gl->frontImage().size()) / w;
    return gl->frontImage()[size_t(h / 2) * w + w / 2];
  }

  DeviceTexture white;
  std::unique_ptr<ZelkLight> record;
  std::unique_ptr<LightResource> resource;
};

// The centre of the frame sees the square's point (0, 0, 5): the light 2
// units in front of it, so n . l = 1 for the side facing it and the falloff
// 1 - 2 / 10 = 0.8; the ambient colour 0.2. Facing the light: 0.2 + 0.5 x
// 0.8 = 0.6; facing away: the ambient alone.
TEST_F(ModelElementGlTest, ASideFacingTheLampIsLitByItsShare) {
  struct Case {
    const char* what;
    float nz;
    double value;
  };
  const Case cases[] = {{"facing the lamp", -1.0f, 0.2 + 0.5 * 0.8},
                        {"facing away", 1.0f, 0.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ElementRecipe recipe;
    recipe.name = "side";
    recipe.lods[0].partTypes = {3};
    recipe.lods[0].drawable = true;
    ModelKit kit({recipe});
    squareAtFive(kit.data->elements[0]->meshes[0], c.nz);
    kit.data->allocated = true;
    ModelElement& side = kit.element(0);
    ASSERT_TRUE(side.push());
    MaterialInstance& m = side.lods[0].materials.at(0)->material;
    m.slots[MaterialInstance::kDiffuse].set(0, "white", 1, 1, 0);
    m.slots[MaterialInstance::kDiffuse].mainHandler = &white;
    m.ambientColor = ARGBColor(0.2f, 0.2f, 0.2f, 1.0f);
    m.ambientOffset = ARGBColor(0.0f, 0.0f, 0.0f, 1.0f);
    std::unique_ptr<Light> lamp = makeLamp();
    side.lightHandles = {ObjectHandle(lamp.get())};

    const uint32_t centre = drawnCentre(side);
    const int expected = int(c.value * 255.0 + 0.5);
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(expected, int((centre >> shift) & 0xFF), 1) << std::hex << centre;
    }
    side.lightHandles.clear();
    m.slots[MaterialInstance::kDiffuse].mainHandler = nullptr;
    kit.data->allocated = false;
  }
}

}  // namespace model_element_gl_test
