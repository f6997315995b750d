// Geometry on the software device: the video surroundings with a device
// made by the render core, the vertex-processing kind and details a test
// asks for, the geometry's declaration table in the render core, and
// readers of the device's record.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/vertex_declaration_table.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_software/software_device.h"
#include "render/render_state_cache.h"
#include "tests/render/video_fixture.h"

class GeometryDeviceTest : public VideoTest {
 protected:
  // The declarations go before the device does.
  ~GeometryDeviceTest() override {
    if (table) table->releaseAll();
  }

  // A device with the profile's details (0: fixed-function) whose buffers
  // follow the vertex-processing kind `kind` (0 software ... 5 pure
  // hardware fixed-function); the record starts empty.
  void start(int details = 2, int kind = 2) {
    auto made = std::make_unique<VertexDeclarationTable>();
    table = made.get();
    core.setVertexDeclarations(std::move(made));
    makeVideo();
    video->profile().details = details;
    ASSERT_TRUE(core.initialize(1, 0));
    ASSERT_NE(nullptr, softDevice());
    video->device.vertexProcessing = kind;
    platform::test::clearD3D9Calls();
    log.clear();
  }

  platform::IDirect3DDevice9* device() const { return video->device.d3dDevice; }

  // The arguments of every recorded call of one method.
  static std::vector<std::vector<double>> argsOf(const std::string& method) {
    std::vector<std::vector<double>> out;
    for (const platform::test::D3D9Call& call : platform::test::d3d9Calls(method)) {
      out.push_back(call.args);
    }
    return out;
  }

  // The serial number the record knows a resource by (0 for none).
  template <typename Resource>
  static int serialOf(Resource* resource) {
    using Software = platform::SoftwareResource<Resource>;
    return resource ? static_cast<Software*>(resource)->serial() : 0;
  }

  // The bytes the device holds for a vertex or index buffer.
  static const std::vector<uint8_t>& bytesOf(platform::IDirect3DVertexBuffer9* buffer) {
    return static_cast<platform::SoftwareVertexBuffer9*>(buffer)->memory.bytes;
  }
  static const std::vector<uint8_t>& bytesOf(platform::IDirect3DIndexBuffer9* buffer) {
    return static_cast<platform::SoftwareIndexBuffer9*>(buffer)->memory.bytes;
  }

  VertexDeclarationTable* table = nullptr;
};
