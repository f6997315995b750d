// An interface record drawn grey or in sepia through the quad batcher on the
// OpenGL device, with the sample's own programs: the item's colour times its
// image turned to its luminance or its sepia tone by the effect's strength.
#include <algorithm>
#include <string>
#include <cmath>
#include <vector>

#include "files/image_buffer.h"
#include "render/texture_slot.h"
#include "tests/render/sample_shaders_gl_fixture.h"
#include "world/sky_renderer.h"

namespace {

class SkyRendererToneGlTest : public SampleShadersGlTest {
 protected:
  void TearDown() override {
    batcher.release();
    skyStagingVertices().count = 0;
  }

  // A flat image of `channels` bytes a pixel (blue, green, red, alpha), each
  // `value`, alpha `alpha`, imported as an external texture: its slot.
  const TextureSlot* flatImage(const std::string& name, int channels, uint8_t value,
                               uint8_t alpha = 255) {
    folder.writeFile("assets/.keep", "");
    ImageBuffer image;
    EXPECT_TRUE(image.allocateForDecode(8, 8, channels));
    for (int i = 0; i < image.size(); ++i) {
      image.pixels()[i] = channels == 4 && i % 4 == 3 ? alpha : value;
    }
    const bool png = channels == 4;
    const std::string file = name + (png ? ".png" : ".jpg");
    EXPECT_TRUE(image.saveToFile(folder.enginePath("assets/" + file),
                                 png ? ImageBuffer::SAVE_PNG : ImageBuffer::SAVE_JPEG, 100));
    EXPECT_TRUE(core.textureManager->importExternalTexture("assets\\" + file));
    const TextureSlot* slot = nullptr;
    StillFrameScriptDataItem* item = items->data().create(name.c_str());
    if (item && item->setItemImage(name.c_str())) slot = &item->image().source.texture;
    core.textureManager->allocateAll(false, false);
    return slot;
  }

  // Draws `record` over the pixels 200..400 x 150..250 of a black frame and
  // answers the colour at their centre.
  uint32_t drawn(StillFrameDrawRecord record) {
    record.transform = Matrix34(1.0f);
    record.transform.axes.row[0] = Vector3(200.0f, 0.0f, 0.0f);
    record.transform.axes.row[1] = Vector3(0.0f, 100.0f, 0.0f);
    record.transform.t = Vector3(300.0f, 200.0f, 0.0f);
    record.flags = 0;
    paintBackBuffer(0xFF000000u, {});
    EXPECT_TRUE(video->device.beginScene());
    EXPECT_TRUE(batcher.addDrawRecord(record));
    EXPECT_TRUE(batcher.applySettings());
    EXPECT_TRUE(video->device.endScene());
    const std::vector<uint32_t> frame = backBufferPixels();
    if (frame.empty()) return 0;
    return frame[size_t(200) * size_t(width) + 300];
  }

  SkyRenderer batcher;
};

TEST_F(SkyRendererToneGlTest, AnItemTurnsGreyOrSepiaByItsStrength) {
  ASSERT_NO_FATAL_FAILURE(startGl([](VideoSettings&) {}));
  StillFrameDrawRecord record;
  record.texture = flatImage("white", 3, 255);
  ASSERT_NE(nullptr, record.texture);
  // White image times the item's colour.
  const double c[3] = {1.0, 0.5, 0.25};
  for (int k = 0; k < 3; ++k) record.colour[k] = float(c[k]);
  record.alpha = 1.0f;
  const double grey = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
  const double sepia[3] = {std::min(1.0, 0.393 * c[0] + 0.769 * c[1] + 0.189 * c[2]),
                           std::min(1.0, 0.349 * c[0] + 0.686 * c[1] + 0.168 * c[2]),
                           std::min(1.0, 0.272 * c[0] + 0.534 * c[1] + 0.131 * c[2])};
  struct Case {
    int mode;
    float strength;
  };
  for (const Case& t : {Case{1, 1.0f}, Case{1, 0.5f}, Case{2, 1.0f}, Case{2, 0.25f}}) {
    record.state.shaderMode = t.mode;
    record.state.shaderParameter = t.strength;
    const uint32_t p = drawn(record);
    for (int k = 0; k < 3; ++k) {
      const double toned = t.mode == 1 ? grey : sepia[k];
      const double expected = c[k] + t.strength * (toned - c[k]);
      EXPECT_NEAR(255.0 * expected, channel(p, 16 - 8 * k), 3.0)
          << "mode " << t.mode << " strength " << t.strength << " channel " << k;
    }
  }

  // With a mask the programs' _MASK forms take its alpha as the item's:
  // half of the toned colour over the black frame.
  record.state.secondTexture = flatImage("mask", 4, 0, 128);
  ASSERT_NE(nullptr, record.state.secondTexture);
  for (int mode : {1, 2}) {
    record.state.shaderMode = mode;
    record.state.shaderParameter = 1.0f;
    const uint32_t p = drawn(record);
    for (int k = 0; k < 3; ++k) {
      const double toned = mode == 1 ? grey : sepia[k];
      EXPECT_NEAR(255.0 * toned * 128.0 / 255.0, channel(p, 16 - 8 * k), 3.0)
          << "mode " << mode << " channel " << k;
    }
  }
}

}  // namespace
