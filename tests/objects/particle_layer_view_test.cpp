// What a layer shows: the area and per-point view tests, the bounds and
// their growth, and the quads and draw record handed to the 2D renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/dx_texture_handler.h"
#include "render/render_settings.h"
#include "render/still_frame_services.h"
#include "tests/objects/particle_layer_fixture.h"

namespace {

// The 2D renderer's queue as the layer sees it: records what it is given.
class RecordingDrawQueue : public StillFrameDrawQueue {
 public:
  bool queueDrawOrFlush(const StillFrameDrawRecord& record) override {
    queued.push_back(record);
    quads.emplace_back(record.quads, record.quads + record.quadCount);
    return true;
  }
  void flushDrawQueue() override {}

  std::vector<StillFrameDrawRecord> queued;
  std::vector<std::vector<ParticleQuad>> quads;
};

// A texture whose loading succeeds or fails as the test says.
class LoadableTexture : public DXTextureHandler {
 public:
  bool allocate() override {
    ++loads;
    return loadable;
  }
  bool loadable = true;
  int loads = 0;
};

class ParticleViewTest : public ParticleLayerTest {
 protected:
  ParticleViewTest() { connectStillFrameDrawQueue(&queue); }
  ~ParticleViewTest() override {
    connectStillFrameDrawQueue(nullptr);
    TextureSlot& slot = layerData().frames.texture;
    slot.mainHandler = nullptr;
    slot.enabled = false;
  }

  // A point in view at `at` with both half sizes `half`.
  static ParticlePoint pointAt(const Vector3& at, float half) {
    ParticlePoint q = {};
    q.inView = 1;
    q.worldPosition = q.worldCopy = at;
    q.halfWidth = q.halfHeight = half;
    q.up = Vector3(0, 1, 0);
    q.colour[3] = 1.0f;
    return q;
  }

  // An interface layer whose texture loads.
  std::unique_ptr<ParticleLayer> makeInterfaceLayer() {
    owner.interfaceParticle = true;
    layerData().frames.texture.set(0, "sparks", 0, 0, 1);
    layerData().frames.texture.mainHandler = &texture;
    return makeLayer();
  }

  RecordingDrawQueue queue;
  LoadableTexture texture;
  TestParticleCamera camera;
};

TEST_F(ParticleViewTest, EmptyLayerBoundsSitAtTheOwner) {
  particleSettings().minParticleAabbSize = 0.25f;
  owner.placeAt(Vector3(3, 4, 5));
  auto layer = makeLayer();
  layer->updateBounds();
  EXPECT_EQ(Vector3(3, 4, 5), layer->bounds.centre());
  EXPECT_EQ(Vector3(0.25f, 0.25f, 0.25f), layer->bounds.halfSizes());
  EXPECT_EQ(1, owner.registryUpdates);
  layer->updateBounds();
  EXPECT_EQ(1, owner.registryUpdates);  // nothing grew
}

TEST_F(ParticleViewTest, BoundsGrowByEachParticleAndKeepAUsableSize) {
  auto layer = makeLayer();
  layer->points.append(pointAt(Vector3(0, 0, 0), 0.05f));
  layer->points.append(pointAt(Vector3(1, 0, 0), 0.05f));
  layer->updateBounds();
  // x: -0.1 .. 1.1; y and z: a half size of 0.1 is raised to 0.5, and the
  // centre moves with it.
  EXPECT_NEAR(0.6f, layer->bounds.halfSizes().x, 1e-6f);
  EXPECT_EQ(0.5f, layer->bounds.halfSizes().y);
  EXPECT_EQ(0.5f, layer->bounds.halfSizes().z);
  EXPECT_NEAR(0.5f, layer->bounds.centre().x, 1e-6f);
  EXPECT_NEAR(0.4f, layer->bounds.centre().y, 1e-6f);
  EXPECT_EQ(1, owner.registryUpdates);
  EXPECT_NEAR(0.6f, layer->largestHalfSizes.x, 1e-6f);

  // A size past 100 counts as the minimum size; the bounds shrink, the
  // largest half sizes stay.
  layer->points.release();
  layer->points.append(pointAt(Vector3(0, 0, 0), 60.0f));
  layer->updateBounds();
  EXPECT_EQ(Vector3(0.5f, 0.5f, 0.5f), layer->bounds.halfSizes());
  EXPECT_NEAR(0.6f, layer->largestHalfSizes.x, 1e-6f);
  EXPECT_EQ(1, owner.registryUpdates);
}

TEST_F(ParticleViewTest, VisibilityOfAreasAndPoints) {
  struct Case {
    const char* name;
    bool freeCamera, withCamera, inArea, interfaceLayer;
    float pointZ;  // the camera looks down -Z from the origin
    bool expected;
    uint32_t flags;  // of kAreaTested | kInView
  };
  const uint32_t both = ParticleLayer::kAreaTested | ParticleLayer::kInView;
  const Case cases[] = {
      {"not in a visible area", false, true, false, false, -10, false, 0},
      {"points behind the camera", false, true, true, false, 10, false, ParticleLayer::kAreaTested},
      {"points in front", false, true, true, false, -10, true, both},
      {"no camera", false, false, true, false, -10, false, ParticleLayer::kAreaTested},
      {"interface layer without a camera", false, false, true, true, 10, true, both},
      {"free camera, none there", true, false, false, false, -10, false,
       ParticleLayer::kAreaTested},
      {"free camera, bounds behind", true, true, true, false, 10, false, 0},
      {"free camera, bounds in front", true, true, false, false, -10, true, both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner.freeCamera = c.freeCamera;
    owner.camera = c.withCamera ? &camera : nullptr;
    owner.inVisibleArea = c.inArea;
    owner.interfaceParticle = c.interfaceLayer;
    auto layer = makeLayer();
    ParticlePoint q = pointAt(Vector3(0, 0, c.pointZ), 0.5f);
    q.inView = 0;
    layer->points.append(q);
    layer->points.append(q);
    layer->updateBounds();
    layer->flags |= both;
    EXPECT_EQ(c.expected, layer->updateVisibility());
    EXPECT_EQ(c.flags, layer->flags & both);
    if (c.flags & ParticleLayer::kAreaTested) {
      EXPECT_EQ(c.expected ? 1 : 0, layer->points[1].inView);
    }
  }
}

TEST_F(ParticleViewTest, QuadOfAPoint) {
  const float h = float(renderSettings().sfVirtualHeight);
  auto layer = makeInterfaceLayer();
  layer->points.append(pointAt(Vector3(1, 2, 0), 0.5f));
  StillFrameDrawRecord record;
  ASSERT_TRUE(layer->draw(&record, layerData()));
  ASSERT_EQ(1u, queue.quads.size());
  ASSERT_EQ(1u, queue.quads[0].size());
  const ParticleQuad& quad = queue.quads[0][0];
  EXPECT_FLOAT_EQ(50.0f, quad.left);
  EXPECT_FLOAT_EQ(h - 150.0f, quad.firstY);
  EXPECT_FLOAT_EQ(150.0f, quad.right);
  EXPECT_FLOAT_EQ(h - 250.0f, quad.secondY);
}

TEST_F(ParticleViewTest, QuadAngleOfTheUpVector) {
  struct Case {
    Vector3 up;
    float expected;
  };
  const float pi = float(M_PI);
  const Case cases[] = {
      {{1, 0, 0}, 1.57075f},
      {{-1, 0, 0}, -1.57075f},
      {{0, 0, 1}, -1.57075f},  // x = 0 counts as not positive
      {{0, -1, 0}, 0.0f},      // -atan2(-0, 1)
      {{1, -1, 0}, pi / 4},    // -atan2(-1, 1)
      {{-1, -1, 0}, -pi / 4},
      {{0, 1, 0}, pi - 6.283f},  // -atan2(-0, -1) = pi, past 3.1415: brought down
      {{0.00005f, 1, 0}, pi - 0.00005f - 6.283f},
      {{-0.00005f, 1, 0}, -pi + 0.00005f + 6.283f},  // below -3.1415: brought up
      {{-0.001f, 1, 0}, -pi + 0.001f},               // inside the range: kept
  };
  auto layer = makeInterfaceLayer();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.up.x << ", " << c.up.y << ", " << c.up.z);
    layer->points.release();
    ParticlePoint q = pointAt(Vector3(0, 0, 0), 1.0f);
    q.up = c.up;
    layer->points.append(q);
    StillFrameDrawRecord record;
    ASSERT_TRUE(layer->draw(&record, layerData()));
    EXPECT_NEAR(c.expected, queue.quads.back()[0].angle, 2e-4f);
  }
}

TEST_F(ParticleViewTest, QuadColourFrameAndFlips) {
  ParticleFrame f0, f1;
  f0.flags = 0x1;
  f1.flags = 0x40;
  for (uint32_t i = 0; i < 4; ++i) {
    f0.rect[i] = i;
    f1.rect[i] = 10 + i;
  }
  layerData().frames.rows = {{f0}, {f0, f1}};
  auto layer = makeInterfaceLayer();
  ParticlePoint q = pointAt(Vector3(0, 0, 0), 1.0f);
  q.colour[0] = 1.5f;
  q.colour[1] = 0.5f;
  q.colour[2] = 0.25f;
  q.colour[3] = 0.5f;
  q.frameRow = 1;
  q.frame = 1;
  q.flip = kParticleFlipHorizontal | kParticleFlipVertical;
  layer->points.append(q);
  // A loaded point may name a row and frame the table does not have.
  q.frameRow = 9;
  q.frame = 200;
  q.flip = kParticleFlipVertical;
  q.colour[3] = 7.0f;
  layer->points.append(q);
  q.inView = 0;
  layer->points.append(q);
  StillFrameDrawRecord record;
  ASSERT_TRUE(layer->draw(&record, layerData()));
  const std::vector<ParticleQuad>& drawn = queue.quads.at(0);
  ASSERT_EQ(2u, drawn.size());
  EXPECT_EQ(0x7FFF7F3Fu, drawn[0].colour);
  EXPECT_EQ(0x40u | 8u | 16u, drawn[0].frameFlags);
  EXPECT_EQ(13u, drawn[0].frameRect[3]);
  EXPECT_EQ(0xFFFF7F3Fu, drawn[1].colour);
  EXPECT_EQ(0x40u | 16u, drawn[1].frameFlags);  // held to the last row's last frame
  EXPECT_EQ(10u, drawn[1].frameRect[0]);
}

TEST_F(ParticleViewTest, QueuedRecordCarriesTheLayersDraw) {
  layerData().drawWordA = 0xA1;
  layerData().drawWordB = 0xB2;
  auto layer = makeInterfaceLayer();
  layer->points.append(pointAt(Vector3(0, 0, 0), 1.0f));
  layer->points.append(pointAt(Vector3(1, 0, 0), 1.0f));
  StillFrameDrawRecord record;
  record.reserved = 77;
  record.transform.t = Vector3(10, 20, 0);
  ASSERT_TRUE(layer->draw(&record, layerData()));
  ASSERT_EQ(1u, queue.queued.size());
  const StillFrameDrawRecord& sent = queue.queued[0];
  EXPECT_EQ(&layerData().frames.texture, sent.texture);
  EXPECT_EQ(0, sent.reserved);
  EXPECT_EQ(2, sent.quadCount);
  EXPECT_EQ(layer->quads.data(), sent.quads);
  EXPECT_EQ(0xA1u, sent.drawWordA);
  EXPECT_EQ(0xB2u, sent.drawWordB);
  EXPECT_EQ(StillFrameDrawRecord::kFlagHasParticles, sent.flags);
  // The inverse of the final transform: the quads' pixels come out as they went in.
  EXPECT_EQ(Vector3(-10.0f, -20.0f, 0.0f), sent.inverseTransform.t);
  EXPECT_EQ(1, owner.drawnCleared);
  EXPECT_EQ(1, texture.loads);  // the texture was not loaded yet

  // The set-up happens once.
  record.transform.t = Vector3(1, 1, 1);
  ASSERT_TRUE(layer->draw(&record, layerData()));
  EXPECT_EQ(Vector3(-10.0f, -20.0f, 0.0f), queue.queued[1].inverseTransform.t);
}

TEST_F(ParticleViewTest, DrawOutcomes) {
  auto layer = makeInterfaceLayer();
  StillFrameDrawRecord record;
  // No points: false.
  EXPECT_FALSE(layer->draw(&record, layerData()));
  layer->points.append(pointAt(Vector3(0, 0, 0), 1.0f));
  // No record: nothing to draw into.
  EXPECT_TRUE(layer->draw(nullptr, layerData()));
  // A texture that cannot load fails the draw; nothing is queued.
  texture.loadable = false;
  EXPECT_FALSE(layer->draw(&record, layerData()));
  EXPECT_TRUE(queue.queued.empty());
  EXPECT_EQ(StillFrameDrawRecord::kFlagNeedsSetup, record.flags);
  // A disabled slot draws nothing and succeeds.
  layerData().frames.texture.enabled = false;
  EXPECT_TRUE(layer->draw(&record, layerData()));
  EXPECT_TRUE(queue.queued.empty());
  // Points out of view give no quad.
  layer->points[0].inView = 0;
  layerData().frames.texture.enabled = true;
  texture.loadable = true;
  EXPECT_TRUE(layer->draw(&record, layerData()));
  EXPECT_TRUE(queue.queued.empty());
  // Scene layers only draw into interface records.
  owner.interfaceParticle = false;
  auto scene = makeLayer();
  scene->points.append(pointAt(Vector3(0, 0, 0), 1.0f));
  EXPECT_TRUE(scene->draw(&record, layerData()));
  EXPECT_TRUE(queue.queued.empty());
  EXPECT_EQ(0, owner.drawnCleared);
}

}  // namespace
