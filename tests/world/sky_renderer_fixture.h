// The quad batcher on a started render core and its software device, inside
// a scene, with the geometry's vertex declarations: a
// fresh batcher, an empty staging array, and helpers that read the draws
// and vertex-buffer locks the device recorded.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "geometry/vertex_declaration_table.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/sky_data.h"
#include "render/still_frame_draw_record.h"
#include "tests/render/render_core_fixture.h"
#include "world/sky_renderer.h"

class SkyRendererTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    // Real declarations: the device draws only described vertices.
    core.setVertexDeclarations(std::make_unique<VertexDeclarationTable>());
    start();
    ASSERT_TRUE(g_video->device.beginScene());
    skySettings() = SkySettings();
    skyStagingVertices().count = 0;
    platform::test::clearD3D9Calls();
  }
  void TearDown() override {
    batcher.release();
    skyStagingVertices().count = 0;
    skySettings() = SkySettings();
  }

  // A whole record with no texture blocks, no transform and flags clear.
  static StillFrameDrawRecord plainRecord() {
    StillFrameDrawRecord record;
    record.flags = 0;
    return record;
  }

  // A record of `quads` elements (unit squares side by side).
  static StillFrameDrawRecord elementRecord(std::vector<ParticleQuad>& elements, int quads) {
    elements.assign(size_t(quads), ParticleQuad());
    for (int i = 0; i < quads; ++i) {
      ParticleQuad& q = elements[size_t(i)];
      q.left = float(i), q.firstY = 0.0f, q.right = float(i + 1), q.secondY = 1.0f;
      q.angle = 0.0f;
      q.frameFlags = 0;
      q.colour = 0xFFFFFFFFu;
    }
    StillFrameDrawRecord record = plainRecord();
    record.quads = elements.data();
    record.quadCount = uint16_t(quads);
    return record;
  }

  static std::vector<platform::test::D3D9Draw> draws() { return platform::test::d3d9Draws(); }

  // The flags of every vertex-buffer lock, in order.
  static std::vector<uint32_t> lockFlags() {
    std::vector<uint32_t> flags;
    for (const platform::test::D3D9Call& call : platform::test::d3d9Calls("VertexBuffer::Lock")) {
      if (call.args.size() == 3) flags.push_back(uint32_t(call.args[2]));
    }
    return flags;
  }

  static const SkyVertex& staged(int32_t index) { return skyStagingVertices().data()[index]; }

  SkyRenderer batcher;
};
