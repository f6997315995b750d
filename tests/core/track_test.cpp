#include "core/track.h"

#include <gtest/gtest.h>

namespace {

// One track over frames 10..20; channel 0 (position x) has keys from frame
// 12 (values 100..104), channel 9 (quaternion w) keys from frame 0 (values
// 0.5, 0.6, 0.7); every other channel is absent.
TrackTable makeTable() {
  TrackTable table;
  table.values = {100, 101, 102, 103, 104, 0.5f, 0.6f, 0.7f};
  TrackRecord track;
  track.firstFrame = 10;
  track.lastFrame = 20;
  track.channels[0] = {2, 0, 4};
  track.channels[9] = {0, 5, 7};
  table.tracks.push_back(track);
  return table;
}

TEST(Track, SamplesClampToTheTrackAndTheChannelKeys) {
  const TrackTable table = makeTable();
  struct Case {
    int32_t frame;
    float positionX;
    float w;
  } cases[] = {
      {-5, 100, 0.5f},  // before the track: each channel's first key
      {10, 100, 0.5f},  {11, 100, 0.6f}, {12, 100, 0.7f},
      {13, 101, 0.7f},  {14, 102, 0.7f},  // channel 0 starts at relative frame 2
      {16, 104, 0.7f},  {19, 104, 0.7f},  // past the last key: held
      {500, 104, 0.7f},                   // past the track's last frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    TrackKey key;
    key.v[5] = 42.0f;  // an absent linear channel keeps the caller's value
    key.v[0] = 9.0f;   // the quaternion starts from the identity
    ASSERT_TRUE(sampleTrackKeys(table, 0, c.frame, key));
    EXPECT_EQ(key.v[4], c.positionX);
    EXPECT_EQ(key.v[3], c.w);
    EXPECT_EQ(key.v[5], 42.0f);
    EXPECT_EQ(key.v[0], 0.0f);
  }
}

TEST(Track, QuaternionChannelsFillTheFirstFourComponents) {
  TrackTable table;
  table.values = {0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4, 5, 6};
  TrackRecord track;
  track.lastFrame = 5;
  for (int c = 0; c < 10; ++c)
    track.channels[c] = {0, c < 6 ? c + 4 : c - 6, c < 6 ? c + 4 : c - 6};
  table.tracks.push_back(track);
  TrackKey key;
  ASSERT_TRUE(sampleTrackKeys(table, 0, 3, key));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(key.v[i], table.values[size_t(i)]) << i;
}

TEST(Track, OutOfRangeTracksAndKeysAreNotRead) {
  TrackTable table = makeTable();
  TrackKey key;
  key.v[4] = 7.0f;
  EXPECT_FALSE(sampleTrackKeys(table, 1, 0, key));
  EXPECT_FALSE(sampleTrackKeys(table, -1, 0, key));
  EXPECT_EQ(key.v[4], 7.0f);
  // Keys past the value array or below it leave their component alone.
  table.tracks[0].channels[0] = {0, 6, 1000};
  table.tracks[0].channels[1] = {0, 0, -3};
  ASSERT_TRUE(sampleTrackKeys(table, 0, 20, key));
  EXPECT_EQ(key.v[4], 7.0f);
  EXPECT_EQ(key.v[5], 0.0f);
}

}  // namespace
