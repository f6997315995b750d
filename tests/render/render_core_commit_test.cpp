// The program step of the render core's draw commit: the current vertex
// and pixel programs make their device shaders lazily, upload their
// constants (everything after a selection, then what changed) and become
// the state cache's shaders, which the flush sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3dx9/shader_body_writer.h"
#include "render/shader_manager.h"
#include "tests/render/render_core_fixture.h"
#include "tests/render/shader_test_host.h"

using namespace platform;
using platform::test::clearD3D9Calls;
using platform::test::d3d9Calls;

namespace {

constexpr int kTT0 = 45;

class RenderCoreCommitTest : public RenderCoreTest {
 protected:
  // The device and its objects; the second phase fails for want of a
  // shader package, and the programs below are loaded by hand instead.
  void startWithoutPackage() {
    ASSERT_TRUE(core.initialize(1, 0));
    ASSERT_TRUE(core.loadDeviceObjects());
    core.initialize(1, 1);
    clearD3D9Calls();
  }
  // The manager's programs of vertex and pixel slot 16, loaded from bodies
  // in memory and drawing through the core's device and cache.
  void loadPrograms() {
    host.currentDevice = video->device.d3dDevice;
    host.otherCache = core.stateCache.get();
    ShaderBodyConstant tt0;
    tt0.name = "vTT0";
    tt0.registerIndex = 5;
    host.bodies.bodies["vs_2_0VS_SHADOWD"] = writeShaderBodyBytes(kVertexShader20, {tt0});
    host.bodies.bodies["ps_2_0PS_SHADOWCAST"] = writeShaderBodyBytes(kPixelShader20, {tt0});
    vertex().initVertex(host, 16);
    pixel().initPixel(host, 16);
    ASSERT_TRUE(vertex().load(false));
    ASSERT_TRUE(pixel().load(false));
  }
  ShaderProgram& vertex() { return core.shaderManager->vertexProgram(16); }
  ShaderProgram& pixel() { return core.shaderManager->pixelProgram(16); }

  // Hands the programs back to their manager before this host goes.
  void TearDown() override {
    vertex().release();
    pixel().release();
    vertex().initVertex(*core.shaderManager, 16);
    pixel().initPixel(*core.shaderManager, 16);
  }

  std::vector<std::string> shaderCalls() const {
    std::vector<std::string> out;
    for (const test::D3D9Call& c : d3d9Calls()) {
      if (c.method.find("Shader") != std::string::npos) out.push_back(c.method);
    }
    return out;
  }

  TestShaderHost host;
};

}  // namespace

TEST_F(RenderCoreCommitTest, CommitsTheCurrentVertexThenPixelProgram) {
  startWithoutPackage();
  loadPrograms();
  vertex().binding(kTT0)->set(1, 2, 3, 4);

  // Only a vertex program current: nothing of the programs happens.
  core.shaderManager->setVertexShader(16);
  clearD3D9Calls();
  core.commitDrawState(false);
  EXPECT_TRUE(shaderCalls().empty());

  core.shaderManager->setPixelShader(16);
  core.commitDrawState(false);
  EXPECT_EQ((std::vector<std::string>{"CreateVertexShader", "SetVertexShaderConstantF",
                                      "CreatePixelShader", "SetPixelShaderConstantF",
                                      "SetVertexShader", "SetPixelShader"}),
            shaderCalls());
  EXPECT_EQ(4.0f, softDevice()->state().vertexConstant(5)[3]);
  EXPECT_NE(0, softDevice()->state().vertexShader);
  EXPECT_NE(0, softDevice()->state().pixelShader);

  // Nothing changed: the next draw sends nothing of the programs.
  clearD3D9Calls();
  core.commitDrawState(false);
  EXPECT_TRUE(shaderCalls().empty());

  // A changed value goes up alone.
  vertex().binding(kTT0)->set(5, 6, 7, 8);
  core.commitDrawState(false);
  EXPECT_EQ((std::vector<std::string>{"SetVertexShaderConstantF"}), shaderCalls());
}

TEST_F(RenderCoreCommitTest, AForcedCommitTakesThePixelProgramAlone) {
  startWithoutPackage();
  loadPrograms();
  core.shaderManager->setPixelShader(16);
  clearD3D9Calls();
  core.commitDrawState(false);
  EXPECT_TRUE(shaderCalls().empty());

  core.commitDrawState(true);
  EXPECT_EQ((std::vector<std::string>{"CreatePixelShader", "SetPixelShaderConstantF",
                                      "SetPixelShader"}),
            shaderCalls());
  EXPECT_FALSE(vertex().isCreated());
}

TEST_F(RenderCoreCommitTest, DeviceShadersComeBackAfterTheirRelease) {
  startWithoutPackage();
  loadPrograms();
  core.shaderManager->setVertexShader(16);
  core.shaderManager->setPixelShader(16);
  core.commitDrawState(false);
  const int created = test::liveD3D9ResourceCount();

  // Around a device reset the objects go; the bodies and bindings stay.
  // The next commit makes new ones and binds them, which frees the old.
  vertex().releaseDeviceShader();
  pixel().releaseDeviceShader();
  EXPECT_TRUE(vertex().isLoaded());
  clearD3D9Calls();
  core.commitDrawState(false);
  EXPECT_EQ(created, test::liveD3D9ResourceCount());
  EXPECT_EQ(1u, d3d9Calls("CreateVertexShader").size());
  EXPECT_EQ(1u, d3d9Calls("SetVertexShaderConstantF").size());
  EXPECT_EQ(1u, d3d9Calls("SetVertexShader").size());
}
