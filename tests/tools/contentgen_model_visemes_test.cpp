// Viseme lines of the readable model description: a face bone's pose at the
// full weight of each lip-sync viseme, written as the viseme pose sets of
// the element's skeleton and packed into the bone's word.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "animation/mesh_skeleton.h"
#include "animation/morph_channel_array.h"
#include "core/field_io.h"
#include "core/memory_stream.h"
#include "geometry/mesh_records.h"
#include "geometry/zelk_mesh.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tools/contentgen/model_builder.h"
#include "tools/contentgen/model_description.h"

namespace {

// Checks the path from viseme lines to the bytes of a skeleton. parseModelDescription turns text
// into a ModelDescription, buildBoxMesh joins one element with the viseme list into a ZelkMesh,
// and the stored bytes or the bone words are compared with values worked out by hand. The helpers
// up here spell the expected bytes, so the comparison does not lean on the writer it tests. The
// last test feeds mutated text through the same path and checks general rules in place of fixed
// values.
std::string f32(float f) {
  std::string bytes(4, '\0');
  // The float's bits are copied in host order, so the expected bytes match the stored ones only on
  // a little-endian host: 1.0f gives 00 00 80 3f.
  std::memcpy(&bytes[0], &f, 4);
  return bytes;
}

// A stored pose: rotation x, y, z, w, position, scale.
std::string pose(const std::string& rotation, float x, float y, float z) {
  // rotation must already hold four floats, 16 bytes; with three for the position and three for a
  // scale of 1 a pose takes 40 bytes, and the eight of a set take 320.
  return rotation + f32(x) + f32(y) + f32(z) + f32(1.0f) + f32(1.0f) + f32(1.0f);
}

const std::string kUnturned = f32(0.0f) + f32(0.0f) + f32(0.0f) + f32(1.0f);

const char* const kHead =
    "element head size 1 1 1 texture t bones root,jaw,lipsL skin root\n"
    "bone jaw at 0 1 0.5\n"
    "bone lipsL at 0.5 1 0\n";

ModelDescription parsed(const std::string& text) {
  ModelDescription d;
  std::ostringstream err;
  // EXPECT is used because the ASSERT macros need a function that returns void; after a failed
  // parse the test goes on with whatever d holds.
  EXPECT_TRUE(parseModelDescription(text, "m.txt", d, err)) << text << "\n" << err.str();
  return d;
}

// The skeleton's stored morph channel list: the tail of its skin record.
std::string morphChannelBytes(const ZelkMesh& mesh) {
  MemoryStream all;
  EXPECT_GT(writeMeshSkinData(mesh, all, false), 0);
  MemoryStream bones;
  FieldWriter w(bones);
  // The bones are written again on their own to learn how many bytes stand before the list. The
  // count in front belongs to that length; left out, the cut would fall four bytes early, inside
  // the last bone.
  w.u32(uint32_t(mesh.bones.size()));
  for (const MeshBone& bone : mesh.bones) w.add(writeMeshBone(bone, bones));
  EXPECT_TRUE(bool(w));
  const std::string bytes(reinterpret_cast<const char*>(all.buffer()), size_t(all.size()));
  return bytes.substr(size_t(bones.size()));
}

}  // namespace

TEST(ContentgenModelVisemes, VisemeLinesBecomeTurnsAndMoves) {
  const ModelDescription d = parsed(std::string(kHead) +
                                    "viseme jaw A turn 1 0 0 90 move 0 -0.25 0\n"
                                    "viseme jaw MBP\tmove 0 0 0.5\n"
                                    "viseme lipsL SH turn 0 0 2 -60\n");
  ASSERT_EQ(3u, d.visemes.size());
  const VisemePoseDescription& a = d.visemes[0];
  EXPECT_EQ("jaw", a.bone);
  EXPECT_EQ(0, a.viseme);
  // A turn is an axis and an angle in degrees, kept as a quaternion: 90 about x gives sin 45 =
  // 0.7071 in x and cos 45 = 0.7071 in w.
  EXPECT_FLOAT_EQ(0.70710677f, a.turn[0]);
  EXPECT_EQ(0.0f, a.turn[1]);
  EXPECT_FLOAT_EQ(0.70710677f, a.turn[3]);
  EXPECT_FLOAT_EQ(-0.25f, a.move.y);
  EXPECT_EQ(5, d.visemes[1].viseme) << "MBP is the sixth viseme";
  EXPECT_EQ(1.0f, d.visemes[1].turn[3]) << "no turn unless told";
  EXPECT_EQ(0.5f, d.visemes[1].move.z);
  EXPECT_EQ(7, d.visemes[2].viseme);
  EXPECT_EQ("lipsL", d.visemes[2].bone) << "face bones are known in any case and keep it";
  // -60 about 0 0 2: the axis becomes 0 0 1, so z is sin(-30) = -0.5 and w is cos 30 = 0.866; the
  // raw axis would have given z = -1.
  EXPECT_FLOAT_EQ(-0.5f, d.visemes[2].turn[2]) << "the axis is made unit";
  EXPECT_FLOAT_EQ(0.8660254f, d.visemes[2].turn[3]);

  // "+" stands for the blank of a bone name here too, and the bone may
  // come from any element listed before.
  const ModelDescription blank =
      parsed("element a size 1 1 1 texture t bones root,Jaw\nelement b size 1 1 1 texture t\n"
             "viseme Jaw E move 0 1 0\n");
  // Element b lists no bones, yet the line after it is accepted through element a's list.
  ASSERT_EQ(1u, blank.visemes.size());
  EXPECT_EQ(4, blank.visemes[0].viseme);
}

TEST(ContentgenModelVisemes, BadVisemeLinesNameTheirLineAndProblem) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"viseme jaw A", "line 1: no element listed before has a bone [jaw]"},
      {std::string(kHead) + "viseme chin A", "line 4: no element listed before has a bone [chin]"},
      {std::string(kHead) + "viseme root A", "the bone [root] is not a face bone"},
      {std::string(kHead) + "viseme jaw", "the viseme is missing"},
      {std::string(kHead) + "viseme jaw a", "unknown viseme [a] (A, Z, U, TH, E, MBP, VF or SH)"},
      {std::string(kHead) + "viseme jaw OO", "unknown viseme [OO]"},
      {std::string(kHead) + "viseme jaw A\nviseme jaw A move 0 0 1", "line 5: the viseme A of bone [jaw] is given twice"},
      {std::string(kHead) + "viseme jaw A turn 1 0 0", "[turn] needs a number"},
      {std::string(kHead) + "viseme jaw A turn 1 0 x 5", "[x] is not a number (for turn)"},
      {std::string(kHead) + "viseme jaw A turn 1 0 0 nan", "[nan] is not a number"},
      {std::string(kHead) + "viseme jaw A move 0 1e99 0", "[1e99] is not a number"},
      {std::string(kHead) + "viseme jaw A turn 0 0 0 10", "the turn axis of viseme A is 0 0 0"},
      {std::string(kHead) + "viseme jaw A move 0 0 1 move 0 0 1", "the option [move] is given twice"},
      {std::string(kHead) + "viseme jaw A scale 1 1 1", "unknown option [scale] for viseme"},
      {std::string(kHead) + "viseme jaw A move 0 0 1 2", "unknown option [2] for viseme"},
  };
  for (const Case& c : cases) {
    ModelDescription d;
    std::ostringstream err;
    EXPECT_FALSE(parseModelDescription(c.text, "m.txt", d, err)) << c.text;
    EXPECT_NE(std::string::npos, err.str().find(c.message)) << c.text << "\n" << err.str();
    EXPECT_EQ(0u, err.str().find("contentgen: m.txt line ")) << err.str();
  }
}

TEST(ContentgenModelVisemes, TheSetsAreWrittenInBoneOrderAndPackedIntoTheWords) {
  // The lines come in the reverse of the stored order, lipsL before jaw and MBP before A, so the
  // expected bytes appear only if bones and visemes are both put in order.
  const ModelDescription d = parsed(std::string(kHead) +
                                    "viseme lipsL SH turn 0 0 2 -60\n"
                                    "viseme jaw MBP move 0 0 0.5\n"
                                    "viseme jaw A turn 1 0 0 90 move 0 -0.25 0\n");
  ZelkMesh mesh;
  ASSERT_TRUE(buildBoxMesh(d.elements[0], mesh, "", d.visemes));

  // Sorted: jaw, lipsL, root. The word, low byte first: palette slot, the
  // parent's position plus one, the set's position plus one.
  ASSERT_EQ(3u, mesh.bones.size());
  EXPECT_EQ("jaw", mesh.bones[0].name);
  // From the low byte: 00, then 03 for the parent root at position 2, then 01 for set 0. Adding
  // one leaves 0 free to mean no parent or no set.
  EXPECT_EQ(0x00010300u, mesh.bones[0].paletteSlot);
  EXPECT_EQ("lipsL", mesh.bones[1].name);
  EXPECT_EQ(0x00020300u, mesh.bones[1].paletteSlot);
  EXPECT_EQ("root", mesh.bones[2].name);
  EXPECT_EQ(0x00000001u, mesh.bones[2].paletteSlot) << "the skin bone, a root without a set";

  // An i32 count, then per set the eight poses in viseme order (A, Z, U,
  // TH, E, MBP, VF, SH); a viseme not given is the bone's rest pose, its
  // place relative to the root.
  const std::string sqrtHalf = hex("f3 04 35 3f");
  // Viseme A: the move is added to the rest place, 1 - 0.25 = 0.75 in y, and the 90 degree turn
  // fills x and w.
  std::string jaw = pose(sqrtHalf + f32(0.0f) + f32(0.0f) + sqrtHalf, 0.0f, 0.75f, 0.5f);
  for (int v = 1; v < 5; ++v) jaw += pose(kUnturned, 0.0f, 1.0f, 0.5f);
  jaw += pose(kUnturned, 0.0f, 1.0f, 1.0f);
  for (int v = 6; v < 8; ++v) jaw += pose(kUnturned, 0.0f, 1.0f, 0.5f);
  std::string lips;
  for (int v = 0; v < 7; ++v) lips += pose(kUnturned, 0.5f, 1.0f, 0.0f);
  // SH turns without moving; the two hex words are -0.5 and 0.8660254, written as bits so that no
  // rounding of a sine enters the expected bytes.
  lips += pose(f32(0.0f) + f32(0.0f) + hex("00 00 00 bf") + hex("d7 b3 5d 3f"), 0.5f, 1.0f, 0.0f);
  const std::string expected = hex("02 00 00 00") + jaw + lips;
  ASSERT_EQ(size_t(4 + 2 * VisemePoseSet::kBytes), expected.size());
  EXPECT_EQ(hexOf(expected), hexOf(morphChannelBytes(mesh)));

  // The engine reads them back as they were given.
  MorphChannelArray read;
  const std::string bytes = morphChannelBytes(mesh);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), read.read(in));
  ASSERT_EQ(2, read.count());
  EXPECT_EQ(1.0f, read.records[0].poses[5].position[2]) << "MBP moves the jaw 0.5 from 0.5";
}

TEST(ContentgenModelVisemes, WithoutVisemeLinesTheSkeletonIsAsBefore) {
  const ModelDescription with = parsed(std::string(kHead) + "viseme jaw A move 0 0 1\n");
  const ModelDescription without = parsed(kHead);
  ZelkMesh mesh;
  ASSERT_TRUE(buildBoxMesh(with.elements[0], mesh, "", with.visemes));
  // The same mesh made again without the lines keeps no stale set.
  ASSERT_TRUE(buildBoxMesh(without.elements[0], mesh, "", without.visemes));
  // A skeleton without sets still stores its list, as a count of zero.
  EXPECT_EQ(hexOf(hex("00 00 00 00")), hexOf(morphChannelBytes(mesh)));
  for (const MeshBone& bone : mesh.bones) {
    EXPECT_EQ(-1, mesh_skeleton::visemePosition(bone)) << bone.name;
    EXPECT_EQ(0u, bone.paletteSlot & 0x00FF0000u) << bone.name;
  }
  ZelkMesh fresh;
  ASSERT_TRUE(buildBoxMesh(without.elements[0], fresh));
  EXPECT_EQ(nullptr, fresh.morphChannels) << "no list is made for a skeleton without sets";
  EXPECT_EQ(hexOf(hex("00 00 00 00")), hexOf(morphChannelBytes(fresh)));

  // Only the elements that hold the bone carry its set.
  const ModelDescription two = parsed(std::string(kHead) +
                                      "element box size 1 1 1 texture t bones root\n"
                                      "viseme jaw U move 0 0 1\n");
  ZelkMesh head, box;
  ASSERT_TRUE(buildBoxMesh(two.elements[0], head, "", two.visemes));
  ASSERT_TRUE(buildBoxMesh(two.elements[1], box, "", two.visemes));
  ASSERT_NE(nullptr, head.morphChannels);
  // lipsL is in this element too but has no viseme line, so jaw's set is the one counted.
  EXPECT_EQ(1, head.morphChannels->count());
  EXPECT_EQ(hexOf(hex("00 00 00 00")), hexOf(morphChannelBytes(box)));
}

TEST(ContentgenModelVisemes, MutatedDescriptionsParseAndBuildOrFailCleanly) {
  const std::string seed = std::string(kHead) +
                           "viseme jaw A turn 1 0 0 -12 move 0 -0.01 0\n"
                           "viseme lipsL MBP turn 0 1 0 3\n"
                           "viseme jaw E turn 1 0 0 -9\n";
  StreamMutator mutator(5151);
  for (int round = 0; round < 1500; ++round) {
    const std::string text = mutator.mutate(seed, size_t(-1) / 2);
    ModelDescription d;
    std::ostringstream err;
    // A refusal is a valid outcome, but it must name the file and line; accepted text goes on to
    // the checks below.
    if (!parseModelDescription(text, "m.txt", d, err)) {
      EXPECT_EQ(0u, err.str().find("contentgen: m.txt line ")) << err.str();
      continue;
    }
    for (const VisemePoseDescription& v : d.visemes) {
      EXPECT_TRUE(v.viseme >= 0 && v.viseme < VisemePoseSet::kVisemes);
      const float length = v.turn[0] * v.turn[0] + v.turn[1] * v.turn[1] + v.turn[2] * v.turn[2] +
                           v.turn[3] * v.turn[3];
      EXPECT_NEAR(1.0f, length, 1e-4f) << text;
    }
    for (const ElementDescription& e : d.elements) {
      ZelkMesh mesh;
      ASSERT_TRUE(buildBoxMesh(e, mesh, "", d.visemes)) << text;
      // The list pointer may be null when no bone of the element got a set; sets is then 0 and
      // visemePosition must be -1 to pass.
      const int32_t sets = mesh.morphChannels ? mesh.morphChannels->count() : 0;
      for (const MeshBone& bone : mesh.bones) EXPECT_LT(mesh_skeleton::visemePosition(bone), sets);
    }
  }
}
