// The registration of the backends: every entry of the host table reaches
// the SDL call it stands for, and the Direct3D drivers make the device each
// backend names.
#include "platform/backends/platform_backends.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9_gl/gl_driver.h"
#include "platform/d3d9_software/software_driver.h"
#include "platform/host_backend.h"
#include "platform/sdl/sdl_host.h"

using namespace platform;

TEST(PlatformBackends, TheHostTableAnswersAsSdlDoes) {
  installPlatformBackends();
  HostDesktop viaTable, viaSdl;
  const bool tableHas = hostDesktop(&viaTable);
  EXPECT_EQ(sdlDesktop(&viaSdl), tableHas);
  if (tableHas) {
    EXPECT_EQ(viaSdl.width, viaTable.width);
    EXPECT_EQ(viaSdl.height, viaTable.height);
    EXPECT_EQ(viaSdl.refresh, viaTable.refresh);
  }
  EXPECT_EQ(sdlDisplayModes().size(), hostDisplayModes().size());
  EXPECT_EQ(sdlVideoRunning(), hostVideoRunning());
  EXPECT_EQ(sdlWindowsExist(), hostWindowsExist());
}

TEST(PlatformBackends, EachDriverMakesTheDeviceOfItsBackend) {
  struct Case {
    D3D9Driver driver;
    D3D9Backend backend;
  };
  const Case cases[] = {{softwareDirect3DDriver(), D3D9Backend::kSoftware},
                        {gl::direct3DDriver(), D3D9Backend::kOpenGL}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.backend, c.driver.backend);
    std::string why;
    // A version the platform refuses makes nothing.
    EXPECT_EQ(nullptr, c.driver.create(D3D_SDK_VERSION + 7, &why));
    IDirect3D9* made = c.driver.create(D3D_SDK_VERSION, &why);
    ASSERT_NE(nullptr, made);
    EXPECT_GE(made->GetAdapterCount(), 1u);
    made->Release();
  }
}
