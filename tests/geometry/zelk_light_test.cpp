// Light records: the binary form, the flag rules, placements, the
// fixed-function light, allocation and the XML element.
#include "geometry/zelk_light.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "core/config_store.h"
#include "core/memory_stream.h"
#include "core/xml_writer.h"
#include "render/video_system.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

const char* kIdentityAxes =
    "0000803f 00000000 00000000 00000000 0000803f 00000000 00000000 00000000 0000803f ";

Matrix34 placedAt(float x, float y, float z) {
  Matrix34 m(1.0f);
  m.t = Vector3(x, y, z);
  return m;
}

// A point light "lamp" on bone "hand" with the day set "day" and the
// nighttime set "moon", placed at (1, 2, 3) with radius 10.
std::unique_ptr<ZelkLight_POINT> lamp(uint32_t flags) {
  // Only sets 1 and 3 are named, so a record made from this light also has empty sets at 0 and 2.
  // The placement goes through setPointPlacement(), after which the inverse matrix and the volume
  // agree with it.
  auto light = std::make_unique<ZelkLight_POINT>();
  light->flags = flags;
  light->colour = Vector3(1.0f, 0.5f, 0.25f);
  light->name = "lamp";
  light->bone = "hand";
  light->lightSets[1].name = "day";
  light->lightSets[3].name = "moon";
  light->material = LightMaterial_Interior;
  light->mode = LightMode_hollywood;
  light->setPointPlacement(placedAt(1, 2, 3), 10.0f);
  return light;
}

std::string lightBytes(ZelkLight& light) {
  MemoryStream out;
  EXPECT_GT(light.write(out), 0);
  return streamBytes(out);
}

// Reads a record; the test owns what was made.
int32_t readBack(const std::string& bytes, std::unique_ptr<ZelkLight>& out) {
  // raw starts as null, so a record that makes no light leaves out empty. It is taken over even on
  // an error, because a cut record can hand back a partly read light that would otherwise leak.
  // reset() also frees the light of an earlier read.
  MemoryStream in;
  fillStream(in, bytes);
  ZelkLight* raw = nullptr;
  int32_t result = readZelkLight(in, raw);
  out.reset(raw);
  return result;
}

// Swaps in a video system with the given details setting for one scope. Objects of this class must
// end in the reverse order of their making, since each puts back the pointer it found.
class VideoDetails {
 public:
  explicit VideoDetails(int32_t details) : m_saved(g_video) {
    m_video.profile().details = details;
    g_video = &m_video;
  }
  ~VideoDetails() { g_video = m_saved; }

 private:
  VideoSystem m_video;
  VideoSystem* m_saved;
};

const XmlNode* child(const XmlNode& node, const std::string& name) {
  for (const auto& c : node.children()) {
    if (c->name() == name) return c.get();
  }
  return nullptr;
}

// Accepts the null that child() may return, so the two can be nested. The two placeholder texts
// tell a missing element from a missing attribute in a failure message.
std::string attribute(const XmlNode* node, const std::string& name) {
  if (!node) return "<no node>";
  for (const XmlAttribute& a : node->attributes()) {
    if (a.name == name) return a.value;
  }
  return "<none>";
}

}  // namespace

TEST(ZelkLightRecord, PointRecordWritesTheFieldTable) {
  auto light = lamp(0x1010);
  // The record runs magic, kind 0, colour, flags, a 60-byte zero block, name, bone, base
  // transform, four set names, material, mode, texture slot, world matrix, radius. Names carry a
  // one-byte length and no terminator, so an empty one is just 00. Flags 0x1010 are stored as 10
  // 10 00 00 and 10.0f as 00002041.
  const std::string expected =
      hex("77da90ad 00000000 0000803f 0000003f 0000803e 10100000") + std::string(60, '\0') +
      hex("04") + "lamp" + hex("04") + "hand" + hex(kIdentityAxes) +
      hex("00000000 00000000 00000000") +
      hex("00 03") + "day" + hex("00 04") + "moon" + hex("01000000 01000000") +
      hex("00") +  // the texture slot, disabled
      hex(kIdentityAxes) + hex("0000803f 00000040 00004040") + hex("00002041");
  const std::string written = lightBytes(*light);
  EXPECT_EQ(hexOf(expected), hexOf(written));

  std::unique_ptr<ZelkLight> back;
  ASSERT_EQ(int32_t(written.size()), readBack(written, back));
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(0, back->kind());
  EXPECT_EQ(written, lightBytes(*back));
  EXPECT_EQ("hand", back->bone);
  EXPECT_EQ("moon", back->lightSets[3].name);
  EXPECT_FLOAT_EQ(10.0f, back->radius());
  EXPECT_FLOAT_EQ(0.1f, back->inverseRange());
}

TEST(ZelkLightRecord, DirectionalRecordWritesBothSlotsThenItsBox) {
  ZelkLight_DIRECT light;
  light.name = "sun";
  light.textureSlot(0).set(0, "glow", 1, 1, 0);
  light.setDirectPlacement(Matrix34(1.0f), 2.0f, 10.0f);
  // Slot 0 is enabled: a 01 byte, its values, and a name with a two-byte length, 0400 for "glow".
  // Disabled slot 1 is the single 00 after it. The placement then comes as radius 2, distance 10
  // and the matrix, where a point light stores its matrix first.
  const std::string expected =
      hex("77da90ad 01000000 00000000 00000000 00000000 00000000") + std::string(60, '\0') +
      hex("03") + "sun" + hex("00") + hex(kIdentityAxes) + hex("00000000 00000000 00000000") +
      hex("00 00 00 00") + hex("02000000 00000000") +
      hex("01 00000000 00000000 01000000 01000000 00 0400") + "glow" + hex("00") +
      hex("00000040 00002041") + hex(kIdentityAxes) + hex("00000000 00000000 00000000");
  const std::string written = lightBytes(light);
  EXPECT_EQ(hexOf(expected), hexOf(written));

  std::unique_ptr<ZelkLight> back;
  ASSERT_EQ(int32_t(written.size()), readBack(written, back));
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(1, back->kind());
  EXPECT_STREQ("glow", back->textureSlot(0).name);
  EXPECT_FALSE(back->textureSlot(1).enabled);
  EXPECT_FLOAT_EQ(10.0f, back->distance());
  EXPECT_EQ(written, lightBytes(*back));
}

TEST(ZelkLightRecord, FlagRulesOnReading) {
  struct Case {
    const char* name;
    uint32_t stored;
    uint32_t read;
  };
  // Bits 0x800 and 0x4000 are derived from the name and not taken from the record. Names beginning
  // with "shadow" give 0x800, so "shadow" stored with 0x4000 reads as 0x800. Names beginning with
  // "fill_" give 0x4000, but plain "fill" does not. Case matters in both. Bits 0x1, 0x2 and 0x200
  // are dropped, while 0x10, 0x1000 and 0x80000000 pass through.
  const Case cases[] = {
      {"shadow_lamp", 0x0, 0x800},
      {"lamp", 0x800, 0x0},
      {"Shadow_lamp", 0x0, 0x0},
      {"shadow", 0x4000, 0x800},
      {"fill", 0x0, 0x0},
      {"fill", 0x4000, 0x0},
      {"fill_blue", 0x0, 0x4000},
      {"Fill_blue", 0x0, 0x0},
      {"x", 0x1 | 0x2 | 0x200, 0x0},
      {"x", 0x10 | 0x1000, 0x10 | 0x1000},
      {"x", 0x1 | 0x10 | 0x200 | 0x1000 | 0x80000000u, 0x10 | 0x1000 | 0x80000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto light = lamp(0);
    light->name = c.name;
    light->flags = c.stored;
    std::unique_ptr<ZelkLight> back;
    const std::string bytes = lightBytes(*light);
    light->flags = 0;  // no destructor complaint about the stored run-time bits
    ASSERT_GT(readBack(bytes, back), 0);
    EXPECT_EQ(c.read, back->flags);
  }
}

// A damaged record's numbers come out of the read finite and within the
// limit: not a number counts as 0, beyond the limit as the limit; values in
// range stay as stored.
TEST(ZelkLightRecord, NumbersAreReadFiniteAndWithinTheLimit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float limit = kLightValueLimit;
  auto point = lamp(0);
  point->colour = Vector3(nan, 2.5f, -1e30f);
  point->baseTransform.t = Vector3(1e30f, nan, 4.0f);
  Matrix34 place = placedAt(nan, 2.0f, 1e30f);
  point->setPointPlacement(place, std::numeric_limits<float>::infinity());
  std::unique_ptr<ZelkLight> back;
  ASSERT_GT(readBack(lightBytes(*point), back), 0);
  EXPECT_EQ(Vector3(0.0f, 2.5f, -limit), back->colour);
  EXPECT_EQ(Vector3(limit, 0.0f, 4.0f), back->baseTransform.t);
  EXPECT_EQ(Vector3(0.0f, 2.0f, limit), back->worldMatrix().t);
  auto* readPoint = dynamic_cast<ZelkLight_POINT*>(back.get());
  ASSERT_NE(nullptr, readPoint);
  EXPECT_EQ(limit, readPoint->storedRadius());

  ZelkLight_DIRECT sun;
  sun.name = "shadow_sun";
  Matrix34 axes(1.0f);
  axes.axes.row[2] = Vector3(0.0f, nan, -1.0f);
  sun.setDirectPlacement(axes, nan, -1e30f);
  ASSERT_GT(readBack(lightBytes(sun), back), 0);
  EXPECT_EQ(Vector3(0.0f, 0.0f, -1.0f), back->worldMatrix().axes.row[2]);
  EXPECT_EQ(0.0f, back->radius());
  EXPECT_EQ(-limit, back->distance());
}

TEST(ZelkLightRecord, WrongMagicOrKindMakesNothing) {
  struct Case {
    const char* bytes;
    int32_t result;
  };
  // Kinds 2 and -1 lie just outside the two known ones, 0 and 1. The third record differs in the
  // first byte of the magic, and the last ends before the four magic bytes are complete.
  const Case cases[] = {
      {"77da90ad 02000000", -1},
      {"77da90ad ffffffff", -1},
      {"78da90ad 00000000", -1},
      {"77da90", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::unique_ptr<ZelkLight> back;
    EXPECT_EQ(c.result, readBack(hex(c.bytes), back));
    EXPECT_EQ(nullptr, back);
  }
  EXPECT_EQ(nullptr, createZelkLight(2));
  EXPECT_EQ(nullptr, createZelkLight(-1));
}

TEST(ZelkLightRecord, CutRecordStillHandsOverWhatWasMade) {
  const std::string bytes = lightBytes(*lamp(0));
  // The cuts fall right after the kind (8), inside the 60-byte block at 24 to 83 (30), inside the
  // base axes at 94 to 129 (100), and one byte short in the radius. From 8 bytes on the kind is
  // known, so the light already exists when the read fails.
  for (size_t cut : {size_t(8), size_t(30), size_t(100), bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    std::unique_ptr<ZelkLight> back;
    EXPECT_LT(readBack(bytes.substr(0, cut), back), 0);
    EXPECT_NE(nullptr, back);
  }
}

TEST(ZelkLightRecord, LongNamesAreCutAndTheRestStillLinesUp) {
  auto light = lamp(0);
  std::string bytes = lightBytes(*light);
  // Replace the stored name "lamp" by 200 characters.
  const size_t nameAt = 4 + 4 + 12 + 4 + 60;
  // Five bytes go out at offset 84: the length byte and "lamp". 200 still fits the one-byte
  // length.
  bytes.replace(nameAt, 5, std::string(1, char(200)) + std::string(200, 'q'));
  std::unique_ptr<ZelkLight> back;
  // All 200 characters are consumed though 127 are kept; otherwise the bone would be read from the
  // middle of the name.
  ASSERT_EQ(int32_t(bytes.size()), readBack(bytes, back));
  EXPECT_EQ(std::string(127, 'q'), back->name);
  EXPECT_EQ("hand", back->bone);
  EXPECT_FLOAT_EQ(10.0f, back->radius());
}

TEST(ZelkLightFfp, FixedFunctionLightOfEachKind) {
  // The settings are global, so a test that depends on them starts from the defaults.
  ffpLightSettings() = FfpLightSettings();
  LightPass pass;
  pass.diffuseScale = Vector3(1.0f, 2.0f, 4.0f);
  platform::D3DLIGHT9 out;

  auto plain = lamp(0);
  plain->fillD3DLight(out, pass);
  EXPECT_EQ(platform::D3DLIGHT_POINT, out.Type);
  EXPECT_FLOAT_EQ(1e10f, out.Range);
  EXPECT_FLOAT_EQ(1.0f, out.Attenuation0);
  EXPECT_FLOAT_EQ(0.0f, out.Attenuation1);
  EXPECT_FLOAT_EQ(0.0f, out.Attenuation2);
  // Each channel is pass scale times light colour times 0.75 under the default settings. The scale
  // undoes the colour, 1 * 1, 2 * 0.5 and 4 * 0.25, so all three come to 0.75.
  EXPECT_FLOAT_EQ(1.0f * 0.75f, out.Diffuse.r);
  EXPECT_FLOAT_EQ(2.0f * 0.5f * 0.75f, out.Diffuse.g);
  EXPECT_FLOAT_EQ(4.0f * 0.25f * 0.75f, out.Diffuse.b);
  EXPECT_FLOAT_EQ(0.0f, out.Diffuse.a);
  EXPECT_FLOAT_EQ(0.0f, out.Specular.r);
  EXPECT_FLOAT_EQ(0.0f, out.Ambient.g);
  EXPECT_FLOAT_EQ(1.0f, out.Falloff);
  EXPECT_FLOAT_EQ(0.0f, out.Position.x);

  auto attenuated = lamp(ZelkLight::kAttenuated);
  attenuated->fillD3DLight(out, pass);
  EXPECT_FLOAT_EQ(0.5f, out.Attenuation0);
  EXPECT_FLOAT_EQ(0.0f, out.Attenuation1);
  EXPECT_FLOAT_EQ(0.02f, out.Attenuation2);
  // Radius 10 times the default radiusMult of 3. Without kAttenuated the range is the fixed 1e10
  // above.
  EXPECT_FLOAT_EQ(30.0f, out.Range);

  ZelkLight_DIRECT sun;
  sun.colour = Vector3(1.0f, 1.0f, 1.0f);
  sun.setDirectPlacement(Matrix34(1.0f), 2.0f, 10.0f);
  sun.fillD3DLight(out, LightPass());
  EXPECT_EQ(platform::D3DLIGHT_DIRECTIONAL, out.Type);
  EXPECT_FLOAT_EQ(1e10f, out.Range);
  EXPECT_FLOAT_EQ(1.0f, out.Attenuation0);
  sun.flags = ZelkLight::kAttenuated;
  sun.fillD3DLight(out, LightPass());
  // The directional light's reach is its distance, 10 * 3, and not its radius, which would give 6.
  EXPECT_FLOAT_EQ(30.0f, out.Range);
  EXPECT_FLOAT_EQ(0.0f, out.Attenuation2);
}

TEST(ZelkLightFfp, MinimumDetailsStretchThePointLightsReach) {
  ffpLightSettings() = FfpLightSettings();
  auto light = lamp(ZelkLight::kAttenuated);
  EXPECT_FLOAT_EQ(10.0f, light->radius());
  {
    VideoDetails minimum(0);
    EXPECT_FLOAT_EQ(30.0f, light->radius());
    EXPECT_FLOAT_EQ(30.0f, light->distance());
    // radius() applies the stretch when asked, but the inverse range and the volume are checked
    // only after setRadius(), which works them out anew under the current details.
    light->setRadius(10.0f);
    EXPECT_FLOAT_EQ(1.0f / 30.0f, light->inverseRange());
    EXPECT_FLOAT_EQ(30.0f, light->volume().size);
    platform::D3DLIGHT9 out;
    light->fillD3DLight(out, LightPass());
    // Still 10 * 3: the stretch and radiusMult are not multiplied together, which would give 90.
    // The same 30 is expected below at normal details.
    EXPECT_FLOAT_EQ(30.0f, out.Range);
  }
  VideoDetails normal(1);
  EXPECT_FLOAT_EQ(10.0f, light->radius());
  platform::D3DLIGHT9 out;
  light->fillD3DLight(out, LightPass());
  EXPECT_FLOAT_EQ(30.0f, out.Range);
}

TEST(ZelkLightPlacement, DirectionalBoxAndProjection) {
  ZelkLight_DIRECT sun;
  sun.setDirectPlacement(Matrix34(1.0f), 2.0f, 10.0f);
  // The projection takes the box to the range 0 to 1: x = -2 gives -2 * 0.25 + 0.5 = 0 and x = 2
  // gives 1, with 0.25 = 1 / (2 * 2). Depth is scaled by 1 / 10, so z = 10 gives 1.
  const Matrix34& p = sun.projectionMatrix();
  EXPECT_EQ(Vector3(0.25f, 0.0f, 0.0f), p.axes.row[0]);
  EXPECT_EQ(Vector3(0.0f, 0.25f, 0.0f), p.axes.row[1]);
  EXPECT_EQ(Vector3(0.0f, 0.0f, 0.1f), p.axes.row[2]);
  EXPECT_EQ(Vector3(0.5f, 0.5f, 0.0f), p.t);
  EXPECT_EQ(LightVolume::Box, sun.volume().shape);
  EXPECT_EQ(Vector3(2.0f, 2.0f, 5.0f), sun.volume().halfSizes);
  EXPECT_EQ(Vector3(0.0f, 0.0f, 5.0f), sun.volume().matrix.t);
  EXPECT_FLOAT_EQ(0.1f, sun.inverseRange());

  // Turned to shine along +x from (1, 0, 0): the box centre moves along x.
  Matrix34 turned(0.0f);
  turned.axes.row[0] = Vector3(0.0f, 0.0f, -1.0f);
  turned.axes.row[1] = Vector3(0.0f, 1.0f, 0.0f);
  turned.axes.row[2] = Vector3(1.0f, 0.0f, 0.0f);
  turned.t = Vector3(1.0f, 0.0f, 0.0f);
  sun.setWorldMatrix(turned);
  EXPECT_EQ(Vector3(6.0f, 0.0f, 0.0f), sun.volume().matrix.t);
  EXPECT_EQ(Vector3(1.0f, 0.0f, 0.0f), sun.direction());
  Vector3 origin = turned.t;
  sun.inverseMatrix().transformPoint(origin);
  EXPECT_NEAR(0.0f, origin.length(), 1e-6);
  sun.setDistance(4.0f);
  // setDistance() moves the box centre too: 1 + 4 / 2 = 3.
  EXPECT_EQ(Vector3(3.0f, 0.0f, 0.0f), sun.volume().matrix.t);
  EXPECT_FLOAT_EQ(0.25f, sun.inverseRange());
}

TEST(ZelkLightPlacement, PointSphereAndInverse) {
  auto light = lamp(0);
  EXPECT_EQ(LightVolume::Sphere, light->volume().shape);
  EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), light->position());
  EXPECT_EQ(Vector3(0.0f, -1.0f, 0.0f), light->direction());
  EXPECT_EQ(Vector3(-1.0f, -2.0f, -3.0f), light->inverseMatrix().t);
  // Addresses are compared, not values: a point light has no projection of its own and hands out
  // its inverse matrix. In the same way slot index 5 gives the very slot that 0 does.
  EXPECT_EQ(&light->inverseMatrix(), &light->projectionMatrix());
  EXPECT_EQ(&light->textureSlot(0), &light->textureSlot(5));
  light->setWorldMatrix(placedAt(0, 0, 7));
  EXPECT_EQ(Vector3(0.0f, 0.0f, 7.0f), light->volume().matrix.t);
  EXPECT_FLOAT_EQ(10.0f, light->volume().size);
}

TEST(ZelkLightLife, AllocateDeallocateAndTheDestructorsComplaints) {
  // Declared before the light and outside the inner braces, so it is still capturing when the
  // destructor complains.
  LogCapture log;
  {
    auto light = lamp(0);
    EXPECT_FALSE(light->deallocate());
    EXPECT_TRUE(log.has("Can't deallocate light [lamp]: allocate first"));
    EXPECT_TRUE(light->allocate());  // a disabled slot needs nothing
    EXPECT_TRUE(light->flags & ZelkLight::kAllocated);
    EXPECT_FALSE(light->allocate());
    EXPECT_TRUE(log.has("Can't allocate light [lamp]: Already allocated"));
    EXPECT_TRUE(light->deallocate());
    EXPECT_FALSE(light->flags & ZelkLight::kAllocated);
    light->flags = ZelkLight::kAllocated | ZelkLight::kPushed;
  }
  EXPECT_TRUE(log.has("Can't right delete light [lamp]: deallocate first"));
  EXPECT_TRUE(log.has("Can't right delete light [lamp]: pop from lights stack first"));

  // A slot whose texture cannot be found fails the allocation; the
  // directional light tries both slots and leaves the flag clear.
  ZelkLight_DIRECT sun;
  sun.name = "sun";
  sun.textureSlot(1).set(0, "missing", 0, 0, 0);
  // With kAllocated clear, the failure below must come from the missing texture and not from the
  // check for a second allocation.
  sun.flags = 0;
  EXPECT_FALSE(sun.allocate());
  EXPECT_FALSE(sun.flags & ZelkLight::kAllocated);
}

TEST(ZelkLightLife, CloneCopiesEveryField) {
  auto light = lamp(0x1010);
  std::unique_ptr<ZelkLight> copy(light->clone());
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(0, copy->kind());
  // The comparison goes through the record, so a field that write() does not store would need a
  // check of its own, as the volume has below.
  EXPECT_EQ(lightBytes(*light), lightBytes(*copy));

  ZelkLight_DIRECT sun;
  sun.name = "sun";
  sun.textureSlot(0).set(0, "glow", 1, 0, 0);
  sun.setDirectPlacement(placedAt(4, 5, 6), 3.0f, 8.0f);
  std::unique_ptr<ZelkLight> sunCopy(sun.clone());
  EXPECT_EQ(lightBytes(sun), lightBytes(*sunCopy));
  // The centre is not in the record: z = 6 + 8 / 2 = 10 shows that the copy's volume is right as
  // well.
  EXPECT_EQ(Vector3(4.0f, 5.0f, 10.0f), sunCopy->volume().matrix.t);
  EXPECT_STREQ("glow", sunCopy->textureSlot(0).name);
}

TEST(ZelkLightMaterial, LightsItsOwnMaterialOrBoth) {
  struct Case {
    uint32_t material;
    uint32_t asked;
    bool lights;
  };
  // Material 2 lights whichever material is asked for; 0 and 1 light only their own number.
  const Case cases[] = {{2, 0, true}, {2, 1, true}, {0, 0, true},
                        {0, 1, false}, {1, 0, false}, {1, 1, true}};
  for (const Case& c : cases) {
    ZelkLight_POINT light;
    light.material = c.material;
    EXPECT_EQ(c.lights, light.lightsMaterial(c.asked)) << c.material << " " << c.asked;
  }
  ZelkLight_POINT fresh;
  EXPECT_EQ(uint32_t(LightMaterial_Both), fresh.material);
  EXPECT_EQ(uint32_t(LightMode_none), fresh.mode);
}

TEST(ZelkLightXml, ElementsOfBothKinds) {
  XmlNode root("lights");
  auto light = lamp(0);
  light->writeXml(root, 4);
  ZelkLight_DIRECT sun;
  sun.name = "sun";
  sun.material = LightMaterial_Exterior;
  sun.setDirectPlacement(placedAt(0, 9, 0), 2.0f, 10.0f);
  sun.writeXml(root, 5);
  ASSERT_EQ(2u, root.children().size());

  const XmlNode& point = *root.children()[0];
  EXPECT_EQ("light", point.name());
  EXPECT_EQ("4", attribute(&point, "No"));
  EXPECT_EQ("lamp", attribute(&point, "id"));
  EXPECT_EQ("hand", attribute(&point, "bone"));
  EXPECT_EQ("Point", attribute(&point, "type"));
  EXPECT_EQ("Interior", attribute(&point, "material"));
  EXPECT_EQ("hollywood", attribute(&point, "mode"));
  EXPECT_EQ("RGBColor", attribute(child(point, "diffuse"), "class"));
  EXPECT_EQ("0.500000", attribute(child(point, "diffuse"), "g"));
  const XmlNode* sets = child(point, "lightset");
  ASSERT_NE(nullptr, sets);
  ASSERT_EQ(4u, sets->children().size());
  EXPECT_EQ("morning", sets->children()[0]->name());
  EXPECT_EQ("day", sets->children()[1]->text());
  EXPECT_EQ("nighttime", sets->children()[3]->name());
  EXPECT_EQ("moon", sets->children()[3]->text());
  const XmlNode* data = child(point, "data");
  EXPECT_EQ("10.000000", attribute(data, "radius"));
  EXPECT_EQ("0.100000", attribute(data, "attenuation"));
  // child(*data, ...) needs a real node, so this assertion has to come before it; the two lines
  // above accept null.
  ASSERT_NE(nullptr, data);
  EXPECT_EQ("3.000000", attribute(child(*data, "position"), "z"));
  EXPECT_EQ("Vector", attribute(child(*data, "position"), "class"));

  const XmlNode& direct = *root.children()[1];
  EXPECT_EQ("Direct", attribute(&direct, "type"));
  EXPECT_EQ("Exterior", attribute(&direct, "material"));
  EXPECT_EQ("none", attribute(&direct, "mode"));
  const XmlNode* directData = child(direct, "data");
  ASSERT_NE(nullptr, directData);
  EXPECT_EQ("2.000000", attribute(directData, "radius"));
  EXPECT_EQ("10.000000", attribute(directData, "distance"));
  const XmlNode* pose = child(*directData, "pose");
  ASSERT_NE(nullptr, pose);
  ASSERT_EQ(4u, pose->children().size());
  EXPECT_EQ("x", pose->children()[0]->name());
  EXPECT_EQ("9.000000", attribute(child(*pose, "c"), "y"));
}

TEST(ZelkLightSettings, ReadFromSectionRenderFfp) {
  ConfigStore config;
  ConfigStore* saved = g_config;
  g_config = &config;
  // The decimal comma in "2,5" has to read as 2.5. The keys not given come out as 3.0 and 0.5, the
  // defaults.
  config.parseText({"[render_ffp]", "fpp_diffuse_mult = 2,5", "ffp_point_atten2 = 0.5"}, false,
                   false);
  loadFfpLightSettings();
  // config lives on the stack, so the old pointer is put back right after loading, before any
  // check.
  g_config = saved;
  EXPECT_FLOAT_EQ(2.5f, ffpLightSettings().diffuseMult);
  EXPECT_FLOAT_EQ(0.5f, ffpLightSettings().pointAtten2);
  EXPECT_FLOAT_EQ(3.0f, ffpLightSettings().radiusMult);
  EXPECT_FLOAT_EQ(0.5f, ffpLightSettings().pointAtten0);
  ffpLightSettings() = FfpLightSettings();
}

TEST(ZelkLightFuzz, MutatedRecordsEndInAnErrorOrARecord) {
  auto point = lamp(ZelkLight::kAttenuated);
  point->textureSlot(0).set(0, "spot", 0, 0, 0);
  ZelkLight_DIRECT sun;
  sun.name = "fill_sun";
  sun.textureSlot(1).set(1, "cube", 0, 0, 0);
  sun.setDirectPlacement(Matrix34(1.0f), 2.0f, 10.0f);
  const std::string seeds[] = {lightBytes(*point), lightBytes(sun)};
  LogCapture quiet;
  uint32_t state = 12345u;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int i = 0; i < 600; ++i) {
    std::string bytes = seeds[i % 2];
    bytes.resize(next() % (bytes.size() + 4), char(next()));
    for (int flips = 1 + int(next() % 5); flips > 0 && !bytes.empty(); --flips) {
      bytes[next() % bytes.size()] = char(next());
    }
    std::unique_ptr<ZelkLight> back;
    int32_t result = readBack(bytes, back);
    EXPECT_LE(result, int32_t(bytes.size()));
    // Only a successful read promises a light; after an error there may be a partial one or none,
    // and back frees it either way.
    if (result >= 0) {
      ASSERT_NE(nullptr, back);
      EXPECT_LE(back->name.size(), 127u);
      // These two bits describe a live object. If a record could set them, allocate() would refuse
      // the light and the destructor would complain.
      EXPECT_FALSE(back->flags & (ZelkLight::kAllocated | ZelkLight::kPushed));
    }
  }
}
