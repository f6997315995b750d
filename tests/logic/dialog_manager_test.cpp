// The dialog data manager over a file database holding a few ".dlg" files:
// labels found by full name, resources loaded on first use and released,
// kept sorted by name, the compile and package-read operations the game does
// not support, and the dialogs pushed to and popped from their resource.
#include "logic/dialog_data_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "logic/dialog.h"
#include "logic/dialog_package.h"
#include "tests/files/database_fixture.h"
#include "tests/objects/test_game_objects.h"
#include "world/scene.h"

namespace {

// Checks the dialog data manager end to end against a package holding one good and one damaged
// dialog. The helpers build dialogs in memory and serialize them with the real writer, and the
// fixture stores the bytes in game.dat and opens it as the global database before a test runs.
// From there the tests work by name: a lookup makes or finds a resource, asking it for its package
// triggers the read, and dialogs created from it register as referrers when pushed. Log lines are
// checked along with results, since several failures differ only in their message.
DialogPhrase dlgMgrPhrase(const char* id, int commands) {
  DialogPhrase phrase;
  phrase.id = id;
  phrase.delay = 0.5f;
  // Delays climb from zero, so a count of 2 gives commands at 0.0 and 0.25, and a count of 0
  // leaves the phrase without commands.
  for (int i = 0; i < commands; ++i) {
    DialogCommand command;
    // A kind has to be set: the package writer refuses a command of kind 0, and dlgMgrBytes would
    // then have no complete file to return.
    command.kind = DialogCommand_Script;
    command.delay = 0.25f * float(i);
    command.text = "wave";
    phrase.commands.push_back(command);
  }
  return phrase;
}

// The phrases come by value and are moved in, so callers can pass a braced list without a second
// copy of it.
DialogLabel dlgMgrLabel(const char* id, std::vector<DialogPhrase> phrases) {
  DialogLabel label;
  label.id = id;
  label.phrases = std::move(phrases);
  return label;
}

std::string dlgMgrBytes(const DialogPackage& package) {
  MemoryStream stream;
  // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function that
  // returns a value. A refused write returns -1 and fails here.
  EXPECT_GT(package.write(stream), 0);
  return bytesOf(stream);
}

// "intro": "greet" (two phrases, the second "#end") and "talk" (one phrase),
// in byte order as the lookup requires.
std::string dlgMgrIntroBytes() {
  DialogPackage package;
  package.labels.push_back(
      dlgMgrLabel("greet", {dlgMgrPhrase("npc\\hello", 2), dlgMgrPhrase("#end", 1)}));
  package.labels.push_back(dlgMgrLabel("talk", {dlgMgrPhrase("npc\\talk", 0)}));
  return dlgMgrBytes(package);
}

class DialogManagerTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    std::string broken = dlgMgrIntroBytes();
    // The label id is the file's last field: without its last byte the
    // file can't be read.
    broken.resize(broken.size() - 1);
    // Both files have the same extension and differ by a single byte, so whatever goes wrong with
    // "broken" comes from the cut alone.
    writePackage("game.dat", {{".dlg",
                               {FixtureFile("intro", dlgMgrIntroBytes()),
                                FixtureFile("broken", broken)}}});
    // A fatal failure here skips the test body but not TearDown, which then finds the scene still
    // null; resetting an empty unique_ptr does nothing.
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
    scene = std::make_unique<Scene>("game");
  }
  // Reverse order of the setup: the scene goes first, while the manager still has its resources,
  // and the base fixture is torn down last.
  void TearDown() override {
    scene.reset();
    manager.releaseAll();
    DatabaseTest::TearDown();
  }

  // Members are destroyed in reverse order of declaration, so this scope outlives the scene, the
  // manager and the database declared below it.
  RepositoryScope objects;
  FileDatabase db;
  DialogDataManager manager;
  std::unique_ptr<Scene> scene;
};

TEST_F(DialogManagerTest, LabelsAreFoundByTheirFullName) {
  struct Case {
    const char* full;
    const char* label;      // the label found, or null
    size_t phrases;
    const char* message;    // logged, or null for nothing
  };
  // "intro.gree" is a prefix of a real label and must still miss, so a label matches only as a
  // whole. The last two rows have no dot and are turned down before any resource is made.
  const Case cases[] = {
      {"intro.greet", "greet", 2, nullptr},
      {"intro.talk", "talk", 1, nullptr},
      {"INTRO.Greet", "greet", 2, nullptr},  // lower-cased before the split
      {"intro.nope", nullptr, 0, "Can't find dialog label [nope] in dialog [intro]"},
      {"intro.gree", nullptr, 0, "Can't find dialog label [gree] in dialog [intro]"},
      {"intro", nullptr, 0, "Invalid dialog label Name: must be [dialog.label], but [intro]"},
      {"", nullptr, 0, "Invalid dialog label Name: must be [dialog.label], but []"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full);
    // A fresh capture for each row, so that a message logged by an earlier name can't satisfy a
    // later check.
    LogCapture log;
    const DialogLabel* label = manager.findLabelByFullName(c.full);
    if (c.label) {
      ASSERT_NE(nullptr, label);
      EXPECT_EQ(c.label, label->id);
      EXPECT_EQ(c.phrases, label->phrases.size());
      // The streamed text is evaluated only when the check fails, and then there is at least one
      // message for front() to return.
      EXPECT_TRUE(log.messages().empty()) << log.texts().front();
    } else {
      EXPECT_EQ(nullptr, label);
      EXPECT_TRUE(log.has(c.message));
    }
  }
  // Only the valid names made a resource, one for all of them.
  EXPECT_EQ(1, manager.count());
}

TEST_F(DialogManagerTest, AMissingDialogFileIsReportedOnceAndItsResourceStays) {
  LogCapture log;
  EXPECT_EQ(nullptr, manager.findLabelByFullName("ghost.start"));
  EXPECT_EQ(nullptr, manager.findLabelByFullName("ghost.start"));
  // The second lookup finds the resource left by the first and doesn't report the missing file
  // again, while the failed lookup itself is logged on both calls.
  EXPECT_EQ(1, log.count("Fail while create dialog [ghost]: Resource file [ghost.dlg] not found"));
  EXPECT_EQ(2, log.count("Can't find dialog [ghost]. Full request name is [ghost.start]"));
  ASSERT_EQ(1, manager.count());
  DialogResource* ghost = manager.resourceAt(0);
  ASSERT_NE(nullptr, ghost);
  EXPECT_STREQ("ghost", ghost->holder.name());
  EXPECT_TRUE(ghost->isInvalid());
  EXPECT_EQ(nullptr, ghost->package());
}

TEST_F(DialogManagerTest, AHeaderIsNotLoadedTwice) {
  DialogResource* intro = manager.findOrCreate("intro");
  ASSERT_NE(nullptr, intro);
  EXPECT_FALSE(intro->isInvalid());
  // This call does the loading; findOrCreate alone only establishes that the file exists.
  DialogPackage* package = intro->package();
  ASSERT_NE(nullptr, package);
  EXPECT_TRUE(intro->holder.headerLoaded());

  LogCapture log;
  EXPECT_FALSE(intro->holder.loadHeader());
  EXPECT_TRUE(log.has("Can't twice load dialog [intro] header resource: Already in RAM"));
  // The loaded package is kept as it was.
  EXPECT_EQ(package, intro->package());
  EXPECT_EQ(2u, package->labels.size());
}

TEST_F(DialogManagerTest, ADamagedFileStaysUnusable) {
  LogCapture log;
  DialogResource* broken = manager.findOrCreate("broken");
  ASSERT_NE(nullptr, broken);
  // isInvalid tells of a missing file, not of bad content, so damage shows only once the package
  // is asked for.
  EXPECT_FALSE(broken->isInvalid());  // the file is there
  EXPECT_EQ(nullptr, broken->package());
  EXPECT_TRUE(log.has("Can't read dialog [broken]"));
  EXPECT_TRUE(log.has("Fail read dialog [broken] header"));
  EXPECT_FALSE(broken->holder.headerLoaded());
  EXPECT_EQ(nullptr, broken->holder.resource);

  // Later users neither read the file again nor get a package.
  log.clear();
  EXPECT_EQ(nullptr, broken->package());
  EXPECT_FALSE(log.contains("Fail read dialog"));
  EXPECT_EQ(nullptr, manager.findLabelByFullName("broken.greet"));
  EXPECT_TRUE(log.has("Can't find dialog [broken]. Full request name is [broken.greet]"));
  EXPECT_EQ(nullptr, broken->createDialog(*scene, "greet"));
}

TEST_F(DialogManagerTest, ReleasedDataLoadsAgainOnTheNextUse) {
  DialogResource* intro = manager.findOrCreate("intro");
  ASSERT_NE(nullptr, intro);
  {
    LogCapture log;
    intro->releaseData();  // nothing loaded yet: nothing to say
    EXPECT_FALSE(log.contains("Release dialog"));
  }
  ASSERT_NE(nullptr, intro->package());

  LogCapture log;
  // Drops the loaded data but not the resource: the same pointer stays usable and returns to its
  // state before the first load. A package pointer taken earlier must not be used past this point.
  intro->releaseData();
  EXPECT_TRUE(log.has("Release dialog [intro]"));
  EXPECT_FALSE(intro->holder.headerLoaded());
  EXPECT_EQ(nullptr, intro->holder.resource);

  const DialogPackage* again = intro->package();
  ASSERT_NE(nullptr, again);
  EXPECT_TRUE(intro->holder.headerLoaded());
  const DialogLabel* talk = findDialogLabel(*intro, "talk");
  ASSERT_NE(nullptr, talk);
  // Looks into the content, so a reload that yielded an empty package would not pass.
  EXPECT_EQ("npc\\talk", talk->phrases.at(0).id);
}

TEST_F(DialogManagerTest, ResourcesAreKeptSortedByLowerCasedName) {
  // Seven requests for five distinct names. "intro" starts at index 0 and is moved to 1 by
  // "broken" and to 2 by "alpha", so an index isn't a lasting handle, but the pointer is.
  const char* const shuffled[] = {"shop", "Intro", "broken", "zeta", "alpha", "INTRO", "Shop"};
  std::vector<DialogResource*> made;
  for (const char* name : shuffled) {
    DialogResource* resource = manager.findOrCreate(name);
    ASSERT_NE(nullptr, resource) << name;
    made.push_back(resource);
  }
  // A name in another case is the same resource.
  EXPECT_EQ(made[1], made[5]);
  EXPECT_EQ(made[0], made[6]);

  const char* const sorted[] = {"alpha", "broken", "intro", "shop", "zeta"};
  ASSERT_EQ(5, manager.count());
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(nullptr, manager.resourceAt(i));
    EXPECT_STREQ(sorted[i], manager.resourceAt(i)->holder.name()) << i;
  }
  EXPECT_EQ(nullptr, manager.resourceAt(5));
  EXPECT_EQ(nullptr, manager.resourceAt(-1));
  // Only the files that are there are valid.
  EXPECT_TRUE(manager.resourceAt(0)->isInvalid());
  EXPECT_FALSE(manager.resourceAt(1)->isInvalid());
  EXPECT_FALSE(manager.resourceAt(2)->isInvalid());
  EXPECT_TRUE(manager.resourceAt(3)->isInvalid());
}

TEST_F(DialogManagerTest, TheGameCompilesNoDialogAndReadsNoPackageItem) {
  LogCapture log;
  MemoryStream destination;
  EXPECT_FALSE(manager.compileSource("\\src\\dialogs\\intro.xls", destination, "intro"));
  EXPECT_TRUE(log.has("dialog compilation NOT possible in game"));
  EXPECT_TRUE(log.has("Fail to compile dialog data from file [\\src\\dialogs\\intro.xls]"));
  EXPECT_EQ(0, destination.size());

  const std::string bytes = dlgMgrIntroBytes();
  // These bytes are a well-formed dialog, so the -1 below is a refusal to read items and not a
  // complaint about the data.
  MemoryStream item(bytes.data(), int32_t(bytes.size()));
  EXPECT_EQ(-1, manager.readItem(item, "intro", 0));
  EXPECT_TRUE(manager.afterLoadInit());
  EXPECT_EQ(0, manager.count());
}

TEST_F(DialogManagerTest, PushedDialogsAreListedByTheirResource) {
  DialogResource* intro = manager.findOrCreate("intro");
  ASSERT_NE(nullptr, intro);
  // The caller owns the dialog that createDialog returns; the resource's referrer list only points
  // to it.
  std::unique_ptr<Dialog> greet(intro->createDialog(*scene, "greet"));
  ASSERT_NE(nullptr, greet);
  EXPECT_EQ("intro.greet", greet->name());
  EXPECT_EQ(Dialog::kNeverPlayed, greet->phrase);

  LogCapture log;
  EXPECT_TRUE(greet->push());
  EXPECT_NE(0u, greet->flags & SceneDialog::kPushed);
  ASSERT_EQ(1, intro->referrerCount());
  // The cast converts to the base class first, as the list holds ResourceReferrer pointers and a
  // base subobject may have another address.
  EXPECT_EQ(static_cast<ResourceReferrer*>(greet.get()), intro->referrers[0]);

  // A refused push must leave the list alone; a duplicate entry would survive the single pop
  // below.
  EXPECT_FALSE(greet->push());
  EXPECT_TRUE(log.has("Can't push dialog [intro.greet] twice"));
  EXPECT_EQ(1, intro->referrerCount());

  EXPECT_TRUE(greet->pop(false));
  EXPECT_EQ(0u, greet->flags & SceneDialog::kPushed);
  EXPECT_EQ(0, intro->referrerCount());
  EXPECT_FALSE(greet->pop(false));
  EXPECT_TRUE(log.has("Can't pop dialog [intro.greet]: push first"));
  EXPECT_EQ(0, intro->referrerCount());
}

TEST_F(DialogManagerTest, PoppingTakesTheDialogOutAndKeepsTheOthers) {
  DialogResource* intro = manager.findOrCreate("intro");
  ASSERT_NE(nullptr, intro);
  std::vector<std::unique_ptr<Dialog>> dialogs;
  // Two dialogs share the label "greet", so removal has to go by the dialog's identity and not by
  // its name.
  for (const char* label : {"greet", "talk", "greet"}) {
    dialogs.emplace_back(intro->createDialog(*scene, label));
    ASSERT_NE(nullptr, dialogs.back());
    ASSERT_TRUE(dialogs.back()->push());
  }
  ASSERT_EQ(3, intro->referrerCount());
  ASSERT_TRUE(dialogs[0]->pop(false));
  ASSERT_EQ(2, intro->referrerCount());
  // The two that remain are searched for instead of compared by index, so the test doesn't depend
  // on their order after a removal.
  std::vector<ResourceReferrer*> left = {intro->referrers[0], intro->referrers[1]};
  EXPECT_EQ(left.end(), std::find(left.begin(), left.end(), dialogs[0].get()));
  EXPECT_NE(left.end(), std::find(left.begin(), left.end(), dialogs[1].get()));
  EXPECT_NE(left.end(), std::find(left.begin(), left.end(), dialogs[2].get()));

  // A dialog destroyed while pushed leaves the list with it.
  dialogs[2].reset();
  ASSERT_EQ(1, intro->referrerCount());
  EXPECT_EQ(static_cast<ResourceReferrer*>(dialogs[1].get()), intro->referrers[0]);
}

TEST_F(DialogManagerTest, AnInvalidResourceMakesNoDialog) {
  LogCapture log;
  DialogResource* ghost = manager.findOrCreate("ghost");
  ASSERT_NE(nullptr, ghost);
  ASSERT_TRUE(ghost->isInvalid());
  EXPECT_EQ(nullptr, ghost->createDialog(*scene, "start"));
  EXPECT_TRUE(log.has("dialog[ghost]: resource is invalid"));

  // The scene's maker answers the same.
  log.clear();
  // True even though the file is missing: the answer doesn't promise a usable resource, and the
  // failure shows up when a dialog is created.
  EXPECT_TRUE(manager.requestResource("ghost"));
  EXPECT_EQ(nullptr, manager.createDialog(*scene, "ghost", "start"));
  EXPECT_TRUE(log.has("dialog[ghost]: resource is invalid"));
  SceneDialog* made = manager.createDialog(*scene, "Intro", "talk");
  ASSERT_NE(nullptr, made);
  EXPECT_STREQ("intro.talk", made->instanceName());
  // The maker hands ownership to its caller, here through the SceneDialog base.
  delete made;
}

}  // namespace
