// Volume records of saved data: hand-written bytes of the sphere and box
// payloads, the frustum's layout, round trips of every type, refused types and
// truncated payloads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "objects/intersection_frustum.h"
#include "objects/intersection_obbox.h"
#include "objects/intersection_sphere.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Nine little-endian floats, 36 bytes, where 00 00 80 3f is 1.0. The translation isn't included,
// so a test appends its own 12 bytes to make up a 48-byte placement.
const char* const kIdentityRows =
    "00 00 80 3f  00 00 00 00  00 00 00 00"
    "00 00 00 00  00 00 80 3f  00 00 00 00"
    "00 00 00 00  00 00 00 00  00 00 80 3f";

// Saves a volume, or null for none, and returns the bytes written. The count that saving reports
// is passed out separately, so that tests can check it against the real length.
std::string recordOf(const Intersection* volume, int32_t* count = nullptr) {
  MemoryStream s;
  int32_t n = saveIntersection(s, volume);
  if (count) *count = n;
  return streamBytes(s);
}

// Returns what loading returned. `consumed` is set on failure too, which lets a test see how far a
// refused record was read.
int32_t loadRecord(const std::string& bytes, std::unique_ptr<Intersection>& volume, int32_t* consumed = nullptr) {
  MemoryStream s;
  fillStream(s, bytes);
  int32_t n = loadIntersection(s, volume);
  if (consumed) *consumed = s.tell();
  return n;
}

// All four numbers are exact in binary, so bytes and the squared radius 0.25 can be compared
// without a tolerance.
std::unique_ptr<IntersectionSphere> sampleSphere() {
  auto s = std::make_unique<IntersectionSphere>();
  s->setupAt({1, 2, 3}, 0.5f);
  return s;
}

// The half sizes are picked for a whole radius: 1 + 4 + 4 = 9, whose root is 3.
std::unique_ptr<IntersectionOBBox> sampleBox() {
  Matrix34 m(1.0f);
  m.t = Vector3(1, 0, 0);
  auto b = std::make_unique<IntersectionOBBox>();
  b->setupHalfSizes(m, {1, 2, 2});
  return b;
}

// The view undoes the world placement: the camera stands at z = 5 and the view moves by -5. The
// opposite signs let the layout test tell the two matrices apart.
std::unique_ptr<IntersectionFrustum> sampleFrustum() {
  Matrix34 world(1.0f);
  world.t = Vector3(0, 0, 5);
  Matrix34 view(1.0f);
  view.t = Vector3(0, 0, -5);
  auto f = std::make_unique<IntersectionFrustum>();
  f->setupPerspective(90.0f, 60.0f, 1.0f, 100.0f);
  f->setTransform(view, world);
  return f;
}

TEST(IntersectionRecord, SphereBytes) {
  auto sphere = sampleSphere();
  int32_t count = 0;
  const std::string expected = hex("01 00 00 00") + hex(kIdentityRows) +
                               hex("00 00 80 3f  00 00 00 40  00 00 40 40"  // centre (1, 2, 3)
                                   "00 00 00 3f");                          // radius 0.5
  EXPECT_EQ(hexOf(recordOf(sphere.get(), &count)), hexOf(expected));
  // 48 bytes of placement and 4 of radius. The inverse and the squared radius aren't stored.
  EXPECT_EQ(count, 4 + 52);
}

TEST(IntersectionRecord, BoxBytes) {
  auto box = sampleBox();
  int32_t count = 0;
  const std::string expected = hex("00 00 00 00") + hex(kIdentityRows) +
                               hex("00 00 80 3f  00 00 00 00  00 00 00 00"    // centre (1, 0, 0)
                                   "00 00 80 3f  00 00 00 40  00 00 00 40") +  // half sizes (1, 2, 2)
                               hex(kIdentityRows) +
                               hex("00 00 80 3f  00 00 00 00  00 00 00 00"  // sphere centre
                                   "00 00 40 40");                          // radius |(1, 2, 2)| = 3
  EXPECT_EQ(hexOf(recordOf(box.get(), &count)), hexOf(expected));
  // 48 bytes of placement, 12 of half sizes, then the bounding sphere's own 48 + 4. The corners
  // aren't stored.
  EXPECT_EQ(count, 4 + 112);
}

TEST(IntersectionRecord, FrustumLayout) {
  auto frustum = sampleFrustum();
  int32_t count = 0;
  const std::string bytes = recordOf(frustum.get(), &count);
  // These two checks must stop the test, since substr throws when its offset lies past the end.
  // The payload is 64 bytes of projection, 120 of normals, two placements of 48 and 4 of far
  // distance.
  ASSERT_EQ(count, 4 + 284);
  ASSERT_EQ(bytes.size(), 288u);
  EXPECT_EQ(hexOf(bytes.substr(0, 4)), "02 00 00 00");
  // Projection element (2, 3) is -1; then the pair of plane 0 normals.
  EXPECT_EQ(hexOf(bytes.substr(4 + 11 * 4, 4)), "00 00 80 bf");
  // Offset 68 is the type word plus 16 projection floats. Both normals read (0, 0, 1) because the
  // sample's world placement only moves the frustum and doesn't turn it.
  EXPECT_EQ(hexOf(bytes.substr(68, 24)), hexOf(hex("00 00 00 00 00 00 00 00 00 00 80 3f"
                                                   "00 00 00 00 00 00 00 00 00 00 80 3f")));
  // World placement, view matrix, far distance.
  EXPECT_EQ(hexOf(bytes.substr(188, 48)), hexOf(hex(kIdentityRows) + hex("00 00 00 00 00 00 00 00 00 00 a0 40")));
  EXPECT_EQ(hexOf(bytes.substr(236, 48)), hexOf(hex(kIdentityRows) + hex("00 00 00 00 00 00 00 00 00 00 a0 c0")));
  EXPECT_EQ(hexOf(bytes.substr(284, 4)), "00 00 c8 42");
}

TEST(IntersectionRecord, NoVolumeIsTypeFourAlone) {
  int32_t count = 0;
  EXPECT_EQ(hexOf(recordOf(nullptr, &count)), "04 00 00 00");
  EXPECT_EQ(count, 4);
  // The pointer starts out filled, so the null check below proves that loading drops the old
  // volume.
  std::unique_ptr<Intersection> loaded = sampleSphere();
  // The two stray bytes must stay unread: the result is 4, not 6.
  EXPECT_EQ(loadRecord(hex("04 00 00 00 ff ff"), loaded), 4);
  EXPECT_EQ(loaded, nullptr);
}

TEST(IntersectionRecord, RoundTripsEveryType) {
  std::vector<std::unique_ptr<Intersection>> volumes;
  volumes.push_back(sampleBox());
  volumes.push_back(sampleSphere());
  volumes.push_back(sampleFrustum());
  // The probe lies inside the sample box, misses the sample sphere (about 3.6 away, radii 0.75
  // together) and is in the frustum's view, so the compared answers aren't all the same.
  IntersectionSphere probe;
  probe.setupAt({1, 0, 0}, 0.25f);
  for (const auto& original : volumes) {
    SCOPED_TRACE(original->type());
    const std::string bytes = recordOf(original.get());
    std::unique_ptr<Intersection> loaded;
    int32_t consumed = 0;
    // A failed load leaves the pointer null, so the test has to stop here before it is used.
    ASSERT_EQ(loadRecord(bytes, loaded, &consumed), int32_t(bytes.size()));
    EXPECT_EQ(consumed, int32_t(bytes.size()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->type(), original->type());
    // Saving the loaded volume again compares every stored field at once, including those without
    // an accessor.
    EXPECT_EQ(hexOf(recordOf(loaded.get())), hexOf(bytes));
    EXPECT_EQ(loaded->radius(), original->radius());
    EXPECT_EQ(loaded->intersects(&probe), original->intersects(&probe));
    EXPECT_EQ(probe.intersects(loaded.get()), probe.intersects(original.get()));
  }
}

// What is not in the payload is derived again: corners, inverse, squared radius.
TEST(IntersectionRecord, LoadedVolumesAreCompleteWithoutSetup) {
  auto box = sampleBox();
  std::unique_ptr<Intersection> loaded;
  ASSERT_EQ(loadRecord(recordOf(box.get()), loaded), 116);
  // The cast isn't checked at run time; it holds because the record was written from a box.
  const auto& loadedBox = static_cast<const IntersectionOBBox&>(*loaded);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(loadedBox.corner(i), box->corner(i)) << i;
  EXPECT_EQ(loadedBox.boundingSphere().squaredRadius, 9.0f);
  EXPECT_EQ(loadedBox.boundingSphere().inverseTransform.t, Vector3(-1, 0, 0));

  auto sphere = sampleSphere();
  // This load replaces the box that `loaded` owned, so loadedBox must not be used from here on.
  ASSERT_EQ(loadRecord(recordOf(sphere.get()), loaded), 56);
  const auto& loadedSphere = static_cast<const IntersectionSphere&>(*loaded).sphere();
  EXPECT_EQ(loadedSphere.squaredRadius, 0.25f);
  EXPECT_EQ(loadedSphere.inverseTransform.t, Vector3(-1, -2, -3));
}

TEST(IntersectionRecord, UnsupportedTypesFailWithoutReadingOn) {
  // The last word is 256 in little-endian order. Its first byte is 0, the box type, so a loader
  // looking at one byte only would accept it.
  const char* const types[] = {"03 00 00 00", "05 00 00 00", "ff ff ff ff", "00 01 00 00"};
  for (const char* type : types) {
    LogCapture log;
    std::unique_ptr<Intersection> loaded = sampleSphere();
    int32_t consumed = 0;
    // The 52 zero bytes would be enough for a sphere payload, so the failure comes from the type
    // and not from missing data.
    EXPECT_EQ(loadRecord(hex(type) + std::string(52, '\0'), loaded, &consumed), -1) << type;
    EXPECT_EQ(loaded, nullptr) << type;
    EXPECT_EQ(consumed, 4) << type;
    EXPECT_EQ(log.count("Unsupported intersection type"), 1) << type;
  }
}

TEST(IntersectionRecord, CreateMakesEachTypeAndRefusesOthers) {
  LogCapture log;
  for (uint32_t type : {0u, 1u, 2u}) {
    auto volume = createIntersection(type);
    ASSERT_NE(volume, nullptr) << type;
    EXPECT_EQ(uint32_t(volume->type()), type);
  }
  // Type 4 means no volume and gives null silently, while 3 gives null with an error. The log has
  // to be checked between the two calls, as they share one capture.
  EXPECT_EQ(createIntersection(4), nullptr);
  EXPECT_TRUE(log.texts().empty());
  EXPECT_EQ(createIntersection(3), nullptr);
  EXPECT_EQ(log.texts(), std::vector<std::string>{"Unsupported intersection type"});
}

TEST(IntersectionRecord, TruncatedPayloadsFailAndReport) {
  // Each temporary volume lives until the end of this statement, long enough for its bytes to be
  // copied out.
  std::vector<std::string> records = {recordOf(sampleBox().get()), recordOf(sampleSphere().get()),
                                      recordOf(sampleFrustum().get())};
  for (const std::string& full : records) {
    // Cuts inside the type word (0, 3), right after it (4), one byte into the payload (5), and one
    // byte short of the end. At 52 a sphere has its placement but no radius. Every fixed length
    // must stay below 56, the shortest record, because substr would otherwise return it whole and
    // the load would succeed.
    for (size_t keep : {size_t(0), size_t(3), size_t(4), size_t(5), size_t(52), full.size() - 1}) {
      LogCapture log;
      std::unique_ptr<Intersection> loaded = sampleSphere();
      EXPECT_LT(loadRecord(full.substr(0, keep), loaded), 0) << full.size() << " cut to " << keep;
      EXPECT_EQ(loaded, nullptr);
      EXPECT_TRUE(log.contains("Intersection volume record is broken")) << keep;
    }
  }
}

}  // namespace
