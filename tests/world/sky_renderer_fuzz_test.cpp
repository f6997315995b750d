// Draw records with random fields through the element adder and the flush:
// counts, ranges, grids, repeats, crops and floats of every kind (huge, not
// a number) never crash, hang or read past the records and buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/world/sky_renderer_fixture.h"

namespace {

// Throws random draw records at the batcher and checks its bookkeeping after each flush. The
// helpers supply floats, matrices and texture blocks that mix ordinary values with infinities, NaN
// and raw bit patterns. Each round fills four records, spreads them over two layers, and runs
// applyLayers() and then applySettings(). The positions of the vertices are not checked, since
// many inputs have no meaningful result.
float randomFloat(std::mt19937& random) {
  const float specials[] = {0.0f,  -0.0f, 1.0f, -1.0f, 0.5f, 1e30f, -1e30f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  switch (random() % 4) {
    case 0: return specials[random() % (sizeof specials / sizeof specials[0])];
    case 1: {
      // Raw bits also reach denormals and many different NaN patterns, which the list of special
      // values lacks.
      const uint32_t bits = uint32_t(random());
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    default: return std::uniform_real_distribution<float>(-50.0f, 50.0f)(random);
  }
}

void randomMatrix(std::mt19937& random, Matrix34& m) {
  for (int r = 0; r < 3; ++r) {
    // Two entries in three keep their identity value, so many matrices stay close enough to
    // ordinary ones to get past early rejections.
    for (int c = 0; c < 3; ++c) m.axes.at(r, c) = random() % 3 ? float(r == c) : randomFloat(random);
  }
  m.t = Vector3(randomFloat(random), randomFloat(random), randomFloat(random));
}

StillFrameTexCoords randomCoords(std::mt19937& random) {
  return StillFrameTexCoords{uint32_t(random() % 32), randomFloat(random), randomFloat(random),
                             randomFloat(random), randomFloat(random)};
}

TEST_F(SkyRendererTest, RandomRecordsNeverBreakTheBatcher) {
  // The fixed seed replays the same records on every run of a build, so a failing round can be
  // reproduced.
  std::mt19937 random(4711);
  // Small buffers make the splits and restarts frequent.
  g_config->parseText({"[render]", "dyn_vertex_buffer_size=64"}, true, true);
  // The small size takes effect only once the settings are read again from the config.
  readSkySettings();
  for (int round = 0; round < 300; ++round) {
    std::vector<std::vector<ParticleQuad>> elements(4);
    std::vector<std::vector<StillFrameWaveTerm>> effects(4);
    // Sized once and never grown: the batches keep pointers to these records, and the records
    // point into elements and effects. All of them must outlive the flush at the end of the round.
    std::vector<StillFrameDrawRecord> records(4);
    std::vector<std::vector<const StillFrameDrawRecord*>> batches(2);
    for (size_t i = 0; i < records.size(); ++i) {
      StillFrameDrawRecord& record = records[i];
      elements[i].resize(random() % 7);
      for (ParticleQuad& q : elements[i]) {
        q.left = randomFloat(random), q.firstY = randomFloat(random);
        q.right = randomFloat(random), q.secondY = randomFloat(random);
        q.angle = randomFloat(random);
        q.frameFlags = uint32_t(random());
        for (uint32_t& word : q.frameRect) word = uint32_t(random());
        q.colour = uint32_t(random());
      }
      effects[i].resize(random() % 4);
      for (StillFrameWaveTerm& e : effects[i]) {
        e = StillFrameWaveTerm{randomFloat(random), int32_t(random() % 10), randomFloat(random),
                             randomFloat(random)};
      }
      record.flags = uint32_t(random() % 8);
      record.quads = elements[i].empty() ? nullptr : elements[i].data();
      record.quadCount = uint16_t(elements[i].size());
      // The start can lie past the up to six elements or after the end, so empty and reversed
      // ranges occur as well as 0xFFFF.
      record.reserved = uint16_t(random() % 9);
      record.endElement = uint16_t(random() % 3 ? random() % 9 : 0xFFFF);
      record.effects = effects[i].empty() ? nullptr : effects[i].data();
      record.effectCount = int32_t(effects[i].size());
      record.gridPhase = randomFloat(random);
      record.gridAmount = random() % 2 ? randomFloat(random) : 0.0f;
      record.elementPhase = randomFloat(random);
      record.elementStrength = randomFloat(random);
      record.fadeFlags = uint32_t(random() % 16);
      // Mostly 0 to 39 cells, but one time in four any 32-bit value, which includes negative
      // counts and ones far too large to stage.
      record.gridColumns = int32_t(random() % 4 ? random() % 40 : random());
      record.gridRows = int32_t(random() % 4 ? random() % 40 : random());
      record.cropX = random() % 2 ? randomFloat(random) : 0.0f;
      record.cropY = random() % 2 ? randomFloat(random) : 0.0f;
      randomMatrix(random, record.transform);
      randomMatrix(random, record.inverseTransform);
      randomMatrix(random, record.firstTextureMatrix);
      randomMatrix(random, record.secondTextureMatrix);
      for (float& channel : record.colour) channel = randomFloat(random);
      record.alpha = randomFloat(random);
      for (float& value : record.viewport) value = random() % 2 ? randomFloat(random) : 10.0f;
      record.state.firstCoords = randomCoords(random);
      record.state.secondCoords = randomCoords(random);
      record.state.firstSlotFlags = uint32_t(random() % 128);
      record.state.blendMode = int32_t(random() % 16);
      record.state.alphaTestMode = int32_t(random() % 4);
      batches[random() % 2].push_back(&record);
    }
    batcher.setFlag(uint32_t(random()) & 0xFFFu, random() % 2 == 0);
    // The results are ignored because a random record may rightly be refused. What counts is the
    // state left after the flush: nothing pending, the write position within the buffer, and an
    // empty staging array for the next round.
    batcher.applyLayers(batches);
    batcher.applySettings();
    EXPECT_FALSE(batcher.hasPendingBatch());
    ASSERT_LE(batcher.writePosition(), batcher.capacity());
    ASSERT_EQ(0, skyStagingVertices().count);
  }
}

}  // namespace
