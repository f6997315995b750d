// Which device "d3d9.dll" makes: the software device by default, the
// OpenGL one when the program asks for the automatic choice and a context
// can be made, and either when ENGINE_D3D9 forces it.
#include <cstdlib>
#include <string>

#include "platform/d3d9/d3d9_backend.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

namespace {

class D3D9ChoiceTest : public D3D9Test {
 protected:
  void TearDown() override {
    ::unsetenv("ENGINE_D3D9");
    setDefaultD3D9Backend(D3D9Backend::kSoftware);
    D3D9Test::TearDown();
  }

  std::string adapterName() {
    D3DADAPTER_IDENTIFIER9 id;
    if (!d3d() || d3d()->GetAdapterIdentifier(0, 0, &id) != D3D_OK) return "";
    return id.Description;
  }
};

}  // namespace

TEST_F(D3D9ChoiceTest, ChoiceFollowsTheDefaultAndTheEnvironment) {
  struct Case {
    D3D9Backend fallback;
    const char* environment;
    D3D9Backend made;
  } cases[] = {{D3D9Backend::kSoftware, nullptr, D3D9Backend::kSoftware},
               {D3D9Backend::kAutomatic, nullptr, D3D9Backend::kOpenGL},
               {D3D9Backend::kAutomatic, "software", D3D9Backend::kSoftware},
               {D3D9Backend::kSoftware, "opengl", D3D9Backend::kOpenGL},
               {D3D9Backend::kSoftware, "something else", D3D9Backend::kSoftware}};
  for (const Case& c : cases) {
    setDefaultD3D9Backend(c.fallback);
    if (c.environment) {
      ::setenv("ENGINE_D3D9", c.environment, 1);
    } else {
      ::unsetenv("ENGINE_D3D9");
    }
    const std::string name = adapterName();
    EXPECT_EQ(madeD3D9Backend(), c.made) << (c.environment ? c.environment : "-");
    // The OpenGL object names the GL renderer as its adapter.
    EXPECT_EQ(name.find("llvmpipe") != std::string::npos, c.made == D3D9Backend::kOpenGL) << name;
    if (direct3D) direct3D->Release();
    direct3D = nullptr;
    platform::FreeLibrary(library);
    library = nullptr;
  }
}

TEST_F(D3D9ChoiceTest, OpenGLDeviceIsMadeThroughTheLibrary) {
  ::setenv("ENGINE_D3D9", "opengl", 1);
  D3DPRESENT_PARAMETERS p = windowed(32, 24);
  HRESULT r = E_FAIL;
  IDirect3DDevice9* device = createDevice(p, D3DCREATE_HARDWARE_VERTEXPROCESSING, &r);
  ASSERT_EQ(r, D3D_OK);
  ASSERT_NE(device, nullptr);
  D3DCAPS9 caps;
  ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  // Shader model 2.0 unless ENGINE_D3D9_SHADERS=0 keeps it fixed-function.
  EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
  EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Height, 24u);
  back->Release();
  EXPECT_EQ(device->Release(), 0u);
}
