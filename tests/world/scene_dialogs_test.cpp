// The scene's dialogs: made by "dialog.label", one of them the main dialog,
// deleted by name, pushed and released with the scene.
#include <gtest/gtest.h>

#include "objects/model.h"
#include "tests/world/scene_object_fakes.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

using scene_fakes::calls;
using scene_fakes::FakeDialog;
using scene_fakes::FakeDialogMaker;

// Runs the dialogs against fakes: the fake maker notes which resources it is asked for, and
// calls() is one shared list of what was done to the fake objects. That list outlives a test, so
// the constructor clears it. The maker is installed as a global pointer to a member, so the
// destructor takes it out before the member is destroyed.
class SceneDialogsTest : public SeamWorldTest {
 protected:
  SceneDialogsTest() {
    calls().clear();
    setSceneDialogMaker(&maker);
  }
  ~SceneDialogsTest() override { setSceneDialogMaker(nullptr); }

  FakeDialogMaker maker;
};

TEST(SplitDialogLabelName, SplitsAtTheFirstDotAndLowerCases) {
  // Only the first dot splits, so "guard.intro.2" gives the label "intro.2". Both sides must have
  // text: ".hello" and "guard." are refused just like a name with no dot.
  const struct {
    const char* name;
    bool valid;
    const char* resource;
    const char* label;
  } cases[] = {
      {"Guard.Hello", true, "guard", "hello"}, {"guard.intro.2", true, "guard", "intro.2"},
      {"guard", false, "", ""},                {".hello", false, "", ""},
      {"guard.", false, "", ""},               {"", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    std::string resource, label;
    EXPECT_EQ(c.valid, splitDialogLabelName(c.name, resource, label));
    if (c.valid) {
      EXPECT_EQ(c.resource, resource);
      EXPECT_EQ(c.label, label);
    } else {
      // The message quotes the name as it was passed in. The two output strings are not checked
      // for a refused name, so callers should not count on them.
      EXPECT_TRUE(log.has(std::string("Invalid dialog label Name: must be [dialog.label], but [") +
                          c.name + "]"));
    }
  }
}

TEST_F(SceneDialogsTest, ASecondMainDialogIsRefusedWhateverItsName) {
  Scene scene("game");
  SceneDialog* main = scene.dialogs().createDialog("guard.hello", true);
  ASSERT_NE(nullptr, main);
  EXPECT_EQ(main, scene.dialogs().mainDialog());
  // The maker is asked with the resource part alone, without the label.
  EXPECT_EQ((std::vector<std::string>{"guard"}), maker.resources);
  LogCapture log;
  // The main dialog is checked before anything is made, so a free name does not help.
  EXPECT_EQ(nullptr, scene.dialogs().createDialog("trader.offer", true));
  EXPECT_TRUE(log.has("Can't create new main scene dialog: Delete old main scene dialog first"));
  // Not main, the same name is refused for being taken.
  EXPECT_EQ(nullptr, scene.dialogs().createDialog("guard.hello", false));
  EXPECT_TRUE(log.has("Dialog with name [guard.hello] already exist in scene [game]"));
  ASSERT_NE(nullptr, scene.dialogs().createDialog("trader.offer", false));
  EXPECT_EQ(2, scene.dialogs().dialogCount());
  // Release deletes the dialogs and also clears the pointer to the main one, which would dangle
  // otherwise.
  scene.release();
  EXPECT_EQ(0, scene.dialogs().dialogCount());
  EXPECT_EQ(nullptr, scene.dialogs().mainDialog());
}

TEST_F(SceneDialogsTest, NamesThatDoNotMakeADialogAreLogged) {
  Scene scene("game");
  // The first name already fails at the split; the other two are well formed and fail in the
  // making, one on its resource and one on its label.
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"guard", "Can't validate dialog name"},
      {"missing.hello", "Cannot create dialog instance [missing.hello] (in scene [game]"},
      {"guard.nolabel", "Cannot create dialog instance [guard.nolabel] (in scene [game]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // Each name is asked for as the main dialog. The later rows still get their own message and
    // not the one about an old main dialog, so a failed creation does not take the main place.
    EXPECT_EQ(nullptr, scene.dialogs().createDialog(c.name, true));
    EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
  }
  EXPECT_EQ(0, scene.dialogs().dialogCount());
  // Without a maker nothing is made.
  setSceneDialogMaker(nullptr);
  // The name is one that works while the maker is installed, so only its absence explains the
  // null.
  EXPECT_EQ(nullptr, scene.dialogs().createDialog("guard.hello", false));
}

TEST_F(SceneDialogsTest, NamesByIndexAndLookups) {
  Scene scene("game");
  ASSERT_NE(nullptr, scene.dialogs().createDialog("guard.hello", false));
  ASSERT_NE(nullptr, scene.dialogs().createDialog("trader.offer", false));
  LogCapture log;
  EXPECT_EQ("guard.hello", scene.dialogs().dialogNameAt(0));
  EXPECT_EQ("trader.offer", scene.dialogs().dialogNameAt(1));
  // An index out of range gives a fixed text and logs nothing, so a caller can tell it from a real
  // name only by comparing.
  EXPECT_EQ("INVALID DIALOG INDEX", scene.dialogs().dialogNameAt(-1));
  EXPECT_EQ("INVALID DIALOG INDEX", scene.dialogs().dialogNameAt(2));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_NE(nullptr, scene.dialogs().findDialog("trader.offer"));
  // Lookups compare the case exactly and do not lower-case the name first, unlike
  // splitDialogLabelName.
  EXPECT_EQ(nullptr, scene.dialogs().findDialog("Trader.offer"));
  scene.release();
}

TEST_F(SceneDialogsTest, DeletingTheMainDialogClearsItAndTheLastEntryMoves) {
  Scene scene("game");
  ASSERT_NE(nullptr, scene.dialogs().createDialog("guard.hello", true));
  ASSERT_NE(nullptr, scene.dialogs().createDialog("trader.offer", false));
  ASSERT_NE(nullptr, scene.dialogs().createDialog("smith.work", false));
  ASSERT_TRUE(scene.push());
  // Drops the calls made by creating and pushing, so that the list below holds only the deletion.
  calls().clear();
  // The scene is pushed, so the dialog has to be popped before it is released and deleted.
  EXPECT_TRUE(scene.dialogs().deleteDialog("guard.hello"));
  EXPECT_EQ(
      (std::vector<std::string>{"pop guard.hello", "release guard.hello", "delete guard.hello"}),
      calls());
  EXPECT_EQ(nullptr, scene.dialogs().mainDialog());
  // The last entry fills the gap: guard, trader, smith becomes smith, trader. An index is
  // therefore not stable across a deletion.
  EXPECT_EQ("smith.work", scene.dialogs().dialogNameAt(0));
  EXPECT_EQ("trader.offer", scene.dialogs().dialogNameAt(1));
  LogCapture log;
  EXPECT_FALSE(scene.dialogs().deleteDialog("guard.hello"));
  EXPECT_TRUE(log.has("delDialog(): Can't find dialog object [guard.hello] in scene [game]"));
  // Now a main dialog may be made again; the pushed scene pushes it.
  SceneDialog* next = scene.dialogs().createDialog("trader.bye", true);
  ASSERT_NE(nullptr, next);
  // A dialog made in a scene that is already pushed is pushed at once; it does not wait for the
  // next push of the scene.
  EXPECT_TRUE(next->flags & SceneDialog::kPushed);
  scene.release();
}

TEST_F(SceneDialogsTest, TheMainDialogAnswersAliasesAndActivity) {
  Scene scene("game");
  // With no main dialog an alias gives a null handle and the activity is false; neither call needs
  // a check before it.
  EXPECT_TRUE(scene.dialogs().resolveDialogAlias("hero", 0).isNull());
  EXPECT_FALSE(scene.dialogs().isMainDialogActive());
  Model* crate = scene.createModel("crate", "crate_1", scene_world::at(0, 0, 0), 0);
  ASSERT_NE(nullptr, crate);
  ASSERT_NE(nullptr, scene.dialogs().createDialog("trader.offer", false));
  auto* other = static_cast<FakeDialog*>(scene.dialogs().findDialog("trader.offer"));
  // Gives the dialog a phrase, so that only its not being the main one can explain the false
  // below.
  other->phrase = 2;
  // A dialog that is not the main one answers nothing.
  EXPECT_FALSE(scene.dialogs().isMainDialogActive());
  auto* main = static_cast<FakeDialog*>(scene.dialogs().createDialog("guard.hello", true));
  ASSERT_NE(nullptr, main);
  main->aliasName = "hero";
  main->aliasTarget = ObjectHandle(crate);
  EXPECT_EQ(ObjectHandle(crate), scene.dialogs().resolveDialogAlias("hero", 0));
  EXPECT_TRUE(scene.dialogs().resolveDialogAlias("villain", 0).isNull());
  // Being the main dialog is not enough: until a phrase is set it is inactive. Phrase 0 below
  // counts as active, so the test for activity can't be a plain check for nonzero.
  EXPECT_FALSE(scene.dialogs().isMainDialogActive());
  main->phrase = 0;
  EXPECT_TRUE(scene.dialogs().isMainDialogActive());
  scene.release();
}

}  // namespace
