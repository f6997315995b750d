// The content writer's animation commands: the ".ani4" bytes against the
// file's field table, describe and write again, the description's refusals,
// the ".events" copy, and the sample's animations.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "animation/anim_events_file.h"
#include "animation/zelk_anim_data.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "platform/files.h"
#include "render/resource_holder.h"
#include "tests/animation/ani4_fixture.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tools/contentgen/anim_command.h"
#include "tools/contentgen/anim_description.h"
#include "tools/contentgen/contentgen.h"
#include "tools/respack/respack.h"
#include "tests/tools/contentgen_run.h"
#include "tests/support/package_roots.h"
#include "tests/tools/sample_runtime_database.h"

namespace {

// Tracks given out of order: the file holds them sorted, their keys laid
// out in that order, channel by channel in file order.
const char* const kAnimDescription =
    "# a lid\n"
    "frames 10\n"
    "flags loop\n"
    "track hinge range 2 8 reserved 7\n"
    "  scale z start 1 keys 2 3\n"
    "track root\n"
    "  rotation x keys 0 0.5\n"
    "  position x keys 1\n"
    "  position y keys 2\n"
    "  position z keys 3\n"
    "  rotation w keys 1 0.75\n"
    "event action=opened 2 5\n"
    "attachment spark sparks hinge at 1 2 3 scale 2 2 2\n";

// The animation of kAnimDescription, filled in by hand. The tracks stand in name order, hinge
// before root, and the channels point into one shared key list by first and last index, so a
// change to the description's keys or tracks shifts the indices here too.
FixtureAnimation expectedAnimation() {
  FixtureAnimation a;
  a.frames = 10;
  // The description's "flags loop" is stored as 1.
  a.flags = 1;
  FixtureTrack hinge;
  hinge.bone = "hinge";
  hinge.firstFrame = 2;
  hinge.lastFrame = 8;
  hinge.reserved = 7;
  // A channel holds its start frame, then its first and last key index, both inclusive: scale z
  // starts at frame 1 and uses keys 0 and 1, the values 2 and 3.
  hinge.scale[2] = FixtureChannel{1, 0, 1};
  FixtureTrack root;
  root.bone = "root";
  // The root track gives no range, so it runs to the last of the 10 frames, number 9.
  root.lastFrame = 9;
  // Position x, y and z have one key each, at indices 2, 3 and 4, right after the two keys of
  // hinge.
  for (int i = 0; i < 3; ++i) root.position[i] = oneKey(2 + i);
  // Rotation follows position, though the description gives rotation x first: x uses keys 5 and 6,
  // w uses 7 and 8.
  root.rotation[0] = FixtureChannel{0, 5, 6};
  root.rotation[3] = FixtureChannel{0, 7, 8};
  a.tracks = {hinge, root};
  // In file order: hinge scale z (2, 3), root position (1, 2, 3), rotation x (0, 0.5), rotation w
  // (1, 0.75). The key order in the description has no part in this.
  a.keys = {2, 3, 1, 2, 3, 0, 0.5f, 1, 0.75f};
  a.events = {{"action=opened", 2, 5}};
  FixtureAttachment at;
  at.objectName = "spark";
  at.particleName = "sparks";
  at.boneName = "hinge";
  // The "at 1 2 3" of the attachment goes to elements 9 to 11, the last row of the transform.
  at.transform[9] = 1;
  at.transform[10] = 2;
  at.transform[11] = 3;
  at.scale[0] = at.scale[1] = at.scale[2] = 2;
  a.attachments = {at};
  return a;
}

}  // namespace

TEST(ContentgenAnim, WritesTheFieldTable) {
  TempDir dir;
  dir.writeFile("lid.txt", kAnimDescription);
  std::string out;
  // The folder "out" doesn't exist beforehand, so the command has to create it.
  ASSERT_EQ(0, runContentgenCode({"anim", dir.hostPath("lid.txt"), dir.hostPath("out/lid.ani4")}, &out));
  // The 9 keys are the sum over the channels: 2 for hinge, then 3 for position and 4 for rotation
  // of root.
  EXPECT_EQ("contentgen: " + dir.hostPath("out/lid.ani4") +
                ": 10 frames, 2 tracks, 9 keys, 1 events, 1 attachments\n",
            out);
  EXPECT_EQ(ani4Bytes(expectedAnimation()), dir.readFile("out/lid.ani4"));
}

TEST(ContentgenAnim, DescribeGivesADescriptionThatWritesTheSameFile) {
  TempDir dir;
  dir.writeFile("lid.txt", kAnimDescription);
  ASSERT_EQ(0, runContentgenCode({"anim", dir.hostPath("lid.txt"), dir.hostPath("lid.ani4")}));
  std::string described;
  ASSERT_EQ(0, runContentgenCode({"describe", dir.hostPath("lid.ani4")}, &described));
  // The range, the reserved word and the start frame differ from what a bare track would have, so
  // describe has to spell them out or the second file would change.
  EXPECT_NE(std::string::npos, described.find("track hinge range 2 8 reserved 7\n"
                                              "  scale z start 1 keys 2 3\n"))
      << described;
  EXPECT_NE(std::string::npos, described.find("event action=opened 2 5\n")) << described;
  dir.writeFile("again.txt", described);
  ASSERT_EQ(0, runContentgenCode({"anim", dir.hostPath("again.txt"), dir.hostPath("again.ani4")}));
  // Both files come from the command here; WritesTheFieldTable is the test that ties the bytes to
  // the layout.
  EXPECT_EQ(dir.readFile("lid.ani4"), dir.readFile("again.ani4"));
}

TEST(ContentgenAnim, RefusesBadDescriptions) {
  // A description and a part of the message it must give. Where the message begins with "line",
  // the number counts from 1 and names the faulty statement.
  struct Case {
    std::string text;
    const char* message;
  };
  // Some cases sit on a limit: flags has four bits, so 16 is the first value refused, and 10
  // frames are numbered 0 to 9, so an event that ends at 10 is out. In "range 3 1" the 3 also lies
  // past the last frame of a 2-frame animation, but the message is about the order. A missing
  // frames statement is found at the end of the text and so has no line number.
  const Case cases[] = {
      {"track root\n", "line 1: frames must come first"},
      {"frames 0\n", "line 1: an animation has 1 frame or more"},
      {"frames 2\nframes 3\n", "line 2: frames is given twice"},
      {"frames 2\nflags 16\n", "line 2: [16] is not loop or 0 to 15 (for flags)"},
      {"frames 2\nposition x keys 1\n", "line 2: position before any track"},
      {"frames 2\ntrack a\ntrack a\n", "line 3: the bone [a] has a track"},
      {"frames 2\ntrack a\nposition w keys 1\n", "line 3: [w] is not an axis of position"},
      {"frames 2\ntrack a\nrotation w keys 1\nrotation w keys 2\n",
       "line 4: rotation w is given twice"},
      {"frames 2\ntrack a\nscale x keys\n", "line 3: [keys] needs a number"},
      {"frames 2\ntrack a\nscale x start 1\n", "line 3: keys is missing"},
      {"frames 2\ntrack a\nscale x keys 1 nan\n", "line 3: [nan] is not a number (for keys)"},
      {"frames 2\ntrack a range 3 1\n", "line 2: the range ends before it begins"},
      {"frames 10\nevent e 3 10\n", "line 2: the frame 10 is not in 0..9 (for to)"},
      {"frames 10\nevent " + std::string(128, 'e') + " 1 2\n", "is not 1 to 127 characters"},
      {"frames 10\nattachment a b\n", "line 2: the bone name is missing"},
      {"frames 10\nattachment a b c at 1 2\n", "line 2: [at] needs a number"},
      {"frames 10\nloop\n", "line 2: unknown statement [loop]"},
      {"# nothing\n", "lid.txt: frames is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    dir.writeFile("lid.txt", c.text);
    std::string errors;
    EXPECT_EQ(1,
              runContentgenCode({"anim", dir.hostPath("lid.txt"), dir.hostPath("lid.ani4")}, nullptr, &errors));
    EXPECT_NE(std::string::npos, errors.find(c.message)) << errors;
    // The message must start with the bare file name, without the folder that the command was
    // given.
    EXPECT_EQ(0, errors.find("contentgen: lid.txt")) << errors;
  }
}

TEST(ContentgenAnim, CopiesACheckedEventsText) {
  // An events text and whether the command accepts it.
  struct Case {
    std::string text;
    bool ok;
  };
  // The form is "from..to name", with two dots, one space and a line end on each line, the last
  // one included. A carriage return before the newline is allowed and an empty text is fine, but a
  // lone blank line is not.
  const Case cases[] = {
      {"6..8 step_left\r\n18..20 step_right\n", true},
      {"", true},
      {"6..8 step_left\n18..20 step_right", false},  // the engine skips it
      {"6..8  step_left\n", false},
      {"6.8 step_left\n", false},
      {"\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    dir.writeFile("walk.txt", "frames 25\ntrack root\nposition z keys 0 1\n");
    dir.writeFile("steps.events", c.text);
    std::string errors;
    // The animation itself is good in each case, so a failure can come only from the events text.
    const int code = runContentgenCode({"anim", dir.hostPath("walk.txt"), dir.hostPath("out/walk.ani4"),
                          "--events", dir.hostPath("steps.events")},
                         nullptr, &errors);
    if (c.ok) {
      EXPECT_EQ(0, code) << errors;
      // The copy is named after the animation, walk.events and not steps.events, and keeps the
      // text byte for byte, carriage returns included.
      EXPECT_EQ(c.text, dir.readFile("out/walk.events"));
    } else {
      EXPECT_EQ(1, code);
      EXPECT_EQ(0, errors.find("contentgen: steps.events line ")) << errors;
      // Describe must fail because a bad events text stops the command before the animation is
      // written; otherwise an animation would be left without its events.
      EXPECT_NE(0, runContentgenCode({"describe", dir.hostPath("out/walk.ani4")}, nullptr, &errors));
    }
  }
}

TEST(ContentgenAnim, RefusesBadArgumentsAndUnreadableFiles) {
  TempDir dir;
  dir.writeFile("lid.txt", kAnimDescription);
  // The anim command refuses flags 16, so a file with that value has to be built from the fixture.
  dir.writeFile("flags.ani4", [] {
    FixtureAnimation a = expectedAnimation();
    a.flags = 16;
    return ani4Bytes(a);
  }());
  dir.writeFile("long.ani4", ani4Bytes(expectedAnimation()) + "x");
  struct Case {
    std::vector<std::string> words;
    int code;
    const char* message;
  };
  // Code 2 is for a wrong command line: no output, an output not ending in ".ani4", or "--name",
  // which anim doesn't take. Code 1 is for files that are missing or can't be used, the side file
  // of "--events" among them.
  const Case cases[] = {
      {{"anim", dir.hostPath("lid.txt")}, 2, "usage: contentgen anim"},
      {{"anim", dir.hostPath("lid.txt"), dir.hostPath("lid.bin")}, 2, "usage: contentgen anim"},
      {{"anim", dir.hostPath("lid.txt"), dir.hostPath("a.ani4"), "--name", "x"},
       2,
       "usage: contentgen anim"},
      {{"anim", dir.hostPath("missing.txt"), dir.hostPath("a.ani4")}, 1, "can't read"},
      {{"anim", dir.hostPath("lid.txt"), dir.hostPath("a.ani4"), "--events",
        dir.hostPath("missing.events")},
       1,
       "can't read"},
      {{"describe", dir.hostPath("flags.ani4")}, 1, "is not a readable animation file"},
      {{"describe", dir.hostPath("long.ani4")}, 1, "holds 1 bytes after the animation"},
      {{"describe", dir.hostPath("missing.ani4")}, 1, "can't read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    LogCapture log;
    EXPECT_TRUE(contentgenRefuses(c.words, c.code, c.message));
  }
}

TEST(ContentgenAnim, TheSampleAnimationsAreWellFormed) {
  const std::string folder = std::string(testSourceDir()) + "/sample/source/.animation/";
  TempDir dir;
  for (const char* name : {"crate.lid_open", "npc2.idle", "npc2.walk"}) {
    SCOPED_TRACE(name);
    std::string errors;
    ASSERT_EQ(0, runContentgenCode({"anim", folder + name + ".txt", dir.hostPath(std::string(name) + ".ani4")},
                     nullptr, &errors))
        << errors;
    const std::string bytes = dir.readFile(std::string(name) + ".ani4");
    MemoryStream stream;
    fillStream(stream, bytes);
    ZelkAnimData data;
    // The reader returns the number of bytes it used. Equality with the file size shows that
    // nothing was left unread at the end.
    ASSERT_EQ(int32_t(bytes.size()), data.read(stream, name));
    EXPECT_GT(data.duration(), 0.0);
    EXPECT_NE(nullptr, data.findTrack("root"));
    Matrix34 root;
    // Each sample must give a transform for its root bone, not just have a track named root.
    EXPECT_TRUE(data.rootBoneTransform(root, true));
  }
  MemoryStream stream;
  fillStream(stream, dir.readFile("crate.lid_open.ani4"));
  ZelkAnimData lid;
  ASSERT_GT(lid.read(stream, "crate.lid_open"), 0);
  EXPECT_NE(nullptr, lid.findTrack("hinge"));
  ASSERT_EQ(1, lid.events.count());
  EXPECT_STREQ("action=opened", lid.events[0].name);

  std::string error;
  std::string walkEvents;
  {
    // The temporary folder lives only inside this block, so the text is read into walkEvents
    // before the block ends.
    TempDir copy;
    ASSERT_EQ(0, runContentgenCode({"anim", folder + "npc2.walk.txt", copy.hostPath("npc2.walk.ani4"), "--events",
                      folder + "npc2.walk.events"}));
    walkEvents = copy.readFile("npc2.walk.events");
  }
  // The copied text is tested twice: by the tool's own check, then by the engine's parser, which
  // must find both steps in it.
  EXPECT_TRUE(checkEventsText(walkEvents, error)) << error;
  GrowArray<AnimationEvent> events;
  parseAnimEventsText(walkEvents.data(), int32_t(walkEvents.size()), events);
  ASSERT_EQ(2, events.count());
  EXPECT_STREQ("footstep=left", events[0].name);
}

TEST(ContentgenAnim, TheSamplePackagesTheAnimationsInTheGroupShared) {
  // The package lies in the build folder, so it must have been built before this test runs.
  const std::string anim = std::string(testBinaryDir()) + "/runtime/bin/anim.dat";
  std::ostringstream out, err;
  ASSERT_TRUE(listPackage(anim, out, err)) << err.str();
  const std::string text = out.str();
  // A group is written after the extension with "@", as in ".ani4@shared". The lookups by group in
  // the next test rely on the files being packed that way.
  for (const char* line :
       {"section .ani4@shared", "  crate.lid_open offset ", "  npc2.idle offset ",
        "  npc2.walk offset ", "section .events@shared"}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
  }
}

// The engine's file database over the sample's packages finds the three
// animations in the file group "shared", and the walk's steps come in from
// its side file.
TEST(ContentgenAnim, TheEngineFindsTheSampleAnimations) {
  SampleRuntimeDatabase sample;
  LogCapture log;
  ASSERT_TRUE(sample.open());
  EXPECT_EQ(3, sample.database.countFiles(".ani4", "shared"));
  // A different group must find nothing, which shows that the count above isn't taken over the
  // whole package.
  EXPECT_EQ(0, sample.database.countFiles(".ani4", "levels"));
  // The fourth field names the extension of the side file; the walk's events are looked for under
  // it.
  ResourceKind kind{"animation data", "animation", ".ani4", ".events", "", "", ""};
  ResourceHolder<ZelkAnimData> holder(kind, "npc2.walk");
  EXPECT_TRUE(holder.loadHeader());
  ASSERT_NE(nullptr, holder.resource);
  EXPECT_EQ(25, holder.resource->frameCount);
  ASSERT_EQ(2, holder.resource->events.count());
  // The second event is the right step, from frame 18; its index depends on the order of lines in
  // the side file.
  EXPECT_STREQ("footstep=right", holder.resource->events[1].name);
  EXPECT_EQ(18, holder.resource->events[1].from);
  holder.release();
}
