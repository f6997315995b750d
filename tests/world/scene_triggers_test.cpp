// The scene's trigger set: the pose key, exact name lookups, removal that
// switches a trigger off before deleting it, the refusals of new triggers,
// the saved list and the check of a set destroyed while holding triggers.
#include "world/scene_triggers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "geometry/zelk_pose.h"
#include "objects/game_object_type.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/le_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"
#include "world/scene.h"

namespace {

// A trigger that records what is done to it.
class RecordingTrigger : public TestObject, public TriggerControl {
 public:
  // The event list is kept by reference and the destructor still writes to it, so the list must
  // outlive the trigger. The tests declare it before the scene for that reason.
  RecordingTrigger(const char* instance, ObjectHandle owner, std::vector<std::string>& events)
      : TestObject(GameObjectType_TRIGGER, "trigger", instance, owner), m_events(events) {}
  ~RecordingTrigger() override { m_events.push_back("delete " + instance); }
  bool enable(bool flag) override {
    m_events.push_back(std::string(flag ? "on " : "off ") + instance);
    return true;
  }
  int32_t count() const override { return 3; }
  // Release and deletion are recorded as separate events, so a test can check that one comes
  // before the other.
  bool release() override {
    m_events.push_back("release " + instance);
    return true;
  }

 private:
  std::vector<std::string>& m_events;
};

// The saved list: u32 count, then the u32 handles.
std::string triggerListBytes(const std::vector<ObjectHandle>& handles) {
  // Two handles, for example, give 4 + 2 * 4 = 12 bytes.
  LeBytes bytes;
  bytes.u32(uint32_t(handles.size()));
  for (ObjectHandle handle : handles) bytes.u32(handle.value());
  return bytes.bytes;
}

// Read returns the number of bytes it used, so equality means that the whole list was taken. A
// failed assertion here leaves this helper but not the test that called it.
void readTriggerList(SceneTriggers& set, const std::vector<ObjectHandle>& handles) {
  const std::string bytes = triggerListBytes(handles);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), set.read(in));
}

}  // namespace

TEST(SceneTriggerKey, IsACaretAndTheNameCutTo511) {
  const std::string longName(600, 'a');
  // The limit of 511 includes the caret: of 600 letters, 510 remain behind it. A null name gives
  // the same key as an empty one.
  const struct {
    const char* name;
    std::string key;
  } cases[] = {
      {nullptr, "^"},
      {"", "^"},
      {"door", "^door"},
      {longName.c_str(), "^" + std::string(510, 'a')},
  };
  // A failure prints the key's length, which tells more about a wrong cut than the letters would.
  for (const auto& c : cases) EXPECT_EQ(c.key, makeTriggerKey(c.name)) << c.key.size();
}

TEST(SceneTriggerSet, FindsByExactNameAndRemovesSwitchedOff) {
  RepositoryScope objects;
  std::vector<std::string> events;
  Scene scene("game");
  auto* door = new RecordingTrigger("^door", ObjectHandle(&scene), events);
  auto* gate = new RecordingTrigger("gate", ObjectHandle(&scene), events);
  readTriggerList(scene.triggers(), {ObjectHandle(door), ObjectHandle(gate)});
  // Names are compared whole, with their case and with any caret that belongs to them: "door" does
  // not find "^door", and "gat" does not find "gate". These indices start at zero with -1 for a
  // miss, unlike the scene's object positions, which start at one.
  const struct {
    const char* name;
    int32_t index;
  } cases[] = {{"^door", 0}, {"door", -1}, {"^Door", -1}, {"gate", 1}, {"gat", -1}, {nullptr, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.index, scene.triggers().indexOf(c.name)) << (c.name ? c.name : "null");
  }
  EXPECT_EQ(gate, scene.triggers().findObject("gate"));

  // The order matters: the trigger is switched off while it is still whole, then released, then
  // deleted. The door pointer must not be used after this.
  ASSERT_TRUE(scene.triggers().remove(door));
  EXPECT_EQ((std::vector<std::string>{"off ^door", "release ^door", "delete ^door"}), events);
  // The last entry took the freed place.
  EXPECT_EQ(0, scene.triggers().indexOf("gate"));
  EXPECT_EQ(1, scene.triggers().count());

  LogCapture log;
  // The stranger has the right type and owner but was not put in the set, so membership alone
  // decides. It lives on the stack, and the set must not delete it. A null pointer gets the same
  // report, hence the two messages.
  TestObject stranger(GameObjectType_TRIGGER, "trigger", "stranger", ObjectHandle(&scene));
  EXPECT_FALSE(scene.triggers().remove(&stranger));
  EXPECT_FALSE(scene.triggers().remove(nullptr));
  EXPECT_EQ(2, log.count("Can't find trigger to delete"));
  scene.release();
  // Releasing the scene also deletes the triggers left in its set, so the test does not delete the
  // gate itself.
  EXPECT_EQ("delete gate", events.back());
}

TEST(SceneTriggerSet, NewTriggersAreRefused) {
  RepositoryScope objects;
  std::vector<std::string> events;
  Scene scene("game");
  // One held name is plain and the other starts with a caret. A plain trigger collides with
  // "lever" as written, while a model trigger named "lamp" collides with "^lamp", so model
  // triggers are looked up by their caret key.
  readTriggerList(scene.triggers(),
                  {ObjectHandle(new RecordingTrigger("lever", ObjectHandle(&scene), events)),
                   ObjectHandle(new RecordingTrigger("^lamp", ObjectHandle(&scene), events))});
  ZelkPose_Trigger trigger;
  ZelkPose_Model model;
  std::strcpy(model.modelName, "^switch");
  const struct {
    const char* pose;
    bool model;
    const char* message;
  } cases[] = {
      {"lever", false, "Can't add new trigger with name [lever]: this name already used"},
      {"lamp", true, "Can't add new model trigger with name [lamp]: this name already used"},
      {"free", true, "Can't create model trigger: Expected action mode"},
  };
  // The name is checked before the action mode: the model pose "lamp" is refused for its name, and
  // the unused name "free" gets as far as the mode check.
  for (const auto& c : cases) {
    LogCapture log;
    GameObject* made = nullptr;
    if (c.model) {
      model.setName(c.pose);
      made = scene.triggers().addModelTrigger(model);
    } else {
      trigger.setName(c.pose);
      made = scene.triggers().addTrigger(trigger);
    }
    EXPECT_EQ(nullptr, made) << c.pose;
    EXPECT_TRUE(log.has(c.message)) << c.pose;
  }
  LogCapture log;
  trigger.setName("free");
  // A plain trigger with an unused name also gives null, but without any message, so a caller
  // cannot count on the log to explain a null result.
  EXPECT_EQ(nullptr, scene.triggers().addTrigger(trigger));
  EXPECT_TRUE(log.texts().empty());
  scene.release();
}

TEST(SceneTriggerSet, SavedListIsACountAndHandles) {
  RepositoryScope objects;
  std::vector<std::string> events;
  Scene scene("game");
  MemoryStream empty;
  ASSERT_EQ(4, scene.triggers().write(empty));
  // An empty set still writes its count, so its saved form is four zero bytes and not an empty
  // stream.
  EXPECT_EQ(hex("00 00 00 00"), std::string(empty.buffer(), empty.buffer() + 4));

  auto* lever = new RecordingTrigger("lever", ObjectHandle(&scene), events);
  const std::string bytes = LeBytes().u32(1).u32(ObjectHandle(lever).value()).bytes;
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(8, scene.triggers().read(in));
  MemoryStream out;
  ASSERT_EQ(8, scene.triggers().write(out));
  // Writing the set just read must give back the same 8 bytes, so handles pass through a save
  // unchanged.
  EXPECT_EQ(bytes, std::string(out.buffer(), out.buffer() + 8));

  // A cut list leaves the held one in place.
  const std::string cut = hex("02 00 00 00 05 00");
  // The list promises two handles but has 4 + 2 = 6 bytes, ending halfway through the first. Read
  // answers with a negative value, and the held trigger keeps index 0, so a failed read does not
  // empty the set first.
  MemoryStream cutIn(cut.data(), int32_t(cut.size()));
  EXPECT_LT(scene.triggers().read(cutIn), 0);
  EXPECT_EQ(0, scene.triggers().indexOf("lever"));
  scene.release();
}

TEST(SceneTriggerSet, DestroyedHoldingTriggersSaysSoAndDeletesThem) {
  RepositoryScope objects;
  std::vector<std::string> events;
  Scene scene("game");
  {
    LogCapture log;
    SceneTriggers set(scene);
  }
  // The capture is opened outside the inner block because the message comes from the set's
  // destructor, which runs at that block's closing brace.
  LogCapture log;
  {
    // This set stands apart from the scene's own, so the scene's release does not clear it. Its
    // destructor has to delete the trigger that it still holds.
    SceneTriggers set(scene);
    readTriggerList(set,
                    {ObjectHandle(new RecordingTrigger("lever", ObjectHandle(&scene), events))});
  }
  EXPECT_TRUE(
      log.has(" Triggers core for scene [game] contain triggers. Required release call "
              "before descrutor"));
  EXPECT_EQ("delete lever", events.back());
  scene.release();
}

// Damaged lists name anything at all: the set reads or refuses them, then
// pushes, pops, looks up and releases without touching what is not its own.
TEST(SceneTriggerSet, MutatedListsReadCleanly) {
  RepositoryScope objects;
  std::vector<std::string> events;
  Scene scene("game");
  TestObject model(GameObjectType_MODEL, "crate", "crate", ObjectHandle(&scene));
  // The seed is a well-formed list of 16 bytes whose entries are the scene, a model and the bare
  // number 7, none of them a trigger.
  const std::string seed = LeBytes()
                               .u32(3)
                               .u32(ObjectHandle(&scene).value())
                               .u32(ObjectHandle(&model).value())
                               .u32(7)
                               .bytes;
  // A fixed seed makes the sequence of damaged lists repeatable, so a failing round can be run
  // again.
  StreamMutator mutator(85);
  for (int round = 0; round < 3000; ++round) {
    const std::string bytes = mutator.mutate(seed, 0);
    SceneTriggers set(scene);
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    const int32_t read = set.read(in);
    // A refused list may give a negative value, so just the upper bound is checked: read must not
    // claim more bytes than the stream had.
    EXPECT_LE(read, int32_t(bytes.size()));
    set.pushAll();
    set.popAll();
    // The model's handle is in the seed, yet its name must not be found, because an object of
    // another type does not count as a trigger.
    EXPECT_EQ(-1, set.indexOf("crate"));
    // The set is emptied before it goes out of scope at the end of the round, as its destructor
    // requires.
    set.releaseAll();
  }
  EXPECT_TRUE(events.empty());
  // The model is still there with its name after 3000 rounds of push, pop and release, so no round
  // released or deleted it through a listed handle.
  EXPECT_STREQ("crate", model.instanceName());
  scene.release();
}
