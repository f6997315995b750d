// The script classes "DialogDataManager" (global "dlg") and "Dialog" run
// from Lua: the dialog files and their labels, the current scene's dialogs
// made, found and deleted, and a dialog's play, stop and skip, its handler
// names with the events they queue, and a dialog deleted while a script
// still holds it.
#include "logic/dialog_script_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "logic/dialog.h"
#include "logic/dialog_data_manager.h"
#include "logic/dialog_package.h"
#include "logic/dialog_world.h"
#include "script/lua_binding.h"
#include "script/script_call.h"
#include "tests/files/database_fixture.h"
#include "tests/objects/test_game_objects.h"
#include "world/scene.h"

namespace {

// The events the dialogs queue, each as "label: function(arguments)".
class DlgScriptWorld : public DialogWorld {
 public:
  // Builds one text entry per event so that tests can compare whole vectors of strings. The loop
  // starts at 1, so args[0] is left out and the function's name comes from call.name() alone. A
  // dialog "intro.greet" whose start handler is "my_onStarted" gives "Dialog.onStarted:
  // my_onStarted(intro.greet)". The answer is true whatever the call holds.
  bool queueScriptEvent(const ScriptCall& call, const char* label) override {
    std::string entry = std::string(label) + ": " + call.name() + "(";
    for (size_t i = 1; i < call.args.size(); ++i) {
      if (i > 1) entry += ",";
      entry += call.args[i];
    }
    events.push_back(entry + ")");
    return true;
  }
  std::vector<std::string> events;
};

// Each phrase carries one script command. With `withSkip` the same command is also put in the skip
// program, which decides whether a skip has something to run once the phrase has begun.
DialogPhrase dlgScriptPhrase(const char* id, bool withSkip) {
  DialogPhrase phrase;
  phrase.id = id;
  phrase.delay = 1.0f;
  DialogCommand command;
  command.kind = DialogCommand_Script;
  command.delay = 5.0f;
  command.text = "wave";
  phrase.commands.push_back(command);
  if (withSkip) phrase.skip.push_back(command);
  return phrase;
}

// The phrases are taken by value and moved into the label, so callers can pass a braced list.
// Their order is the order of the phrase numbers seen by scripts.
DialogLabel dlgScriptLabel(const char* id, std::vector<DialogPhrase> phrases) {
  DialogLabel label;
  label.id = id;
  label.phrases = std::move(phrases);
  return label;
}

// The bytes come from the package's own writer, so the fixture follows the stored format without
// spelling it out. A failed write only records a test failure here; the bytes written so far are
// still returned.
std::string dlgScriptFile(std::vector<DialogLabel> labels) {
  DialogPackage package;
  package.labels = std::move(labels);
  MemoryStream stream;
  EXPECT_GT(package.write(stream), 0);
  return bytesOf(stream);
}

// "intro": "greet" (a phrase with a skip program, a plain one, "#end") and
// "talk" (one phrase, no closing phrase), in byte order.
std::string dlgScriptIntro() {
  // The phrase "#end" in the last place is the closing phrase that a stop jumps to. "talk" has
  // none, which gives the tests both ways a stop can go.
  return dlgScriptFile(
      {dlgScriptLabel("greet", {dlgScriptPhrase("npc\\hi", true),
                                dlgScriptPhrase("npc\\bye", false),
                                dlgScriptPhrase("#end", false)}),
       dlgScriptLabel("talk", {dlgScriptPhrase("npc\\talk", false)})});
}

// "shop": "buy" (one phrase).
std::string dlgScriptShop() {
  return dlgScriptFile({dlgScriptLabel("buy", {dlgScriptPhrase("p", false)})});
}

// Holds a whole scripting environment for each test: a file database with three dialog files, the
// global dialog manager, a current scene and a Lua state with both script classes registered. The
// globals it replaces are put back in TearDown.
class DialogScriptClassesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Half of a valid file keeps the "broken" entry present in the database while its data can't
    // be read. That differs from "ghost", a name the tests use with no file behind it.
    std::string broken = dlgScriptShop();
    broken.resize(broken.size() / 2);
    writePackage("game.dat", {{".dlg",
                               {FixtureFile("intro", dlgScriptIntro()),
                                FixtureFile("shop", dlgScriptShop()),
                                FixtureFile("broken", broken)}}});
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
    // The former globals are kept before they are replaced, since the manager and the scene dialog
    // maker live outside the fixture and TearDown has to restore them.
    previousData = g_dialogData;
    g_dialogData = &manager;
    previousMaker = sceneDialogMaker();
    setSceneDialogMaker(&manager);
    setDialogWorld(&world);
    // The scene's name appears in the messages about existing and unknown dialogs, which the tests
    // compare as "scene [game]".
    scene = std::make_unique<Scene>("game");
    setCurrentScene(scene.get());
    state = luaL_newstate();
    luaL_openlibs(state);
    // luabind needs its own tables in the state before any class can be registered there, so this
    // must come before the two register calls.
    luabind::open(state);
    registerDialogDataManagerScriptClass(state);
    registerDialogScriptClass(state);
  }
  void TearDown() override {
    // Closing the state first lets Lua finalize the dialog objects its scripts still hold while
    // the scene and the manager exist. The check covers a SetUp that ended before the state was
    // made.
    if (state) lua_close(state);
    // The global pointer is cleared before the scene is destroyed, so nothing can reach the scene
    // through it while it goes away.
    setCurrentScene(nullptr);
    scene.reset();
    setDialogWorld(nullptr);
    setSceneDialogMaker(previousMaker);
    g_dialogData = previousData;
    // The dialog data is released only after the scene and its dialogs are gone.
    manager.releaseAll();
    DatabaseTest::TearDown();
  }

  // Runs the chunk; the error text, or "" when it ran.
  std::string run(const std::string& chunk) {
    // luaL_dostring returns 0 on success. On failure it leaves the error value on the stack, which
    // is popped below to keep the stack balanced for the next chunk.
    if (luaL_dostring(state, chunk.c_str()) == 0) return std::string();
    // lua_tostring gives null for a value that is neither a string nor a number, and a std::string
    // can't be built from null.
    std::string error = lua_tostring(state, -1) ? lua_tostring(state, -1) : "?";
    lua_pop(state, 1);
    return error;
  }
  // A Lua expression's value through tostring.
  std::string value(const std::string& expression) {
    // The expression is really run, so value("d:play(1)") starts the dialog as well as giving its
    // answer. Going through tostring turns booleans into "true" or "false" and nil into "nil". The
    // global `value_` is overwritten by each call.
    const std::string error = run("value_ = tostring(" + expression + ")");
    // The prefix keeps a script error from being taken for an expected value.
    if (!error.empty()) return "error: " + error;
    lua_getglobal(state, "value_");
    std::string text = lua_tostring(state, -1) ? lua_tostring(state, -1) : "?";
    lua_pop(state, 1);
    return text;
  }
  // Gives null both when the scene has no dialog of that exact name and when the object found is
  // not a Dialog. The pointer belongs to the scene and must be fetched again after a delete.
  Dialog* sceneDialog(const char* name) { return dynamic_cast<Dialog*>(scene->dialogs().findDialog(name)); }

  // Members are destroyed in reverse order, so this scope, declared first, outlives the database,
  // the manager and the scene.
  RepositoryScope objects;
  FileDatabase db;
  DialogDataManager manager;
  DlgScriptWorld world;
  std::unique_ptr<Scene> scene;
  lua_State* state = nullptr;
  DialogDataManager* previousData = nullptr;
  SceneDialogMaker* previousMaker = nullptr;
};

TEST_F(DialogScriptClassesTest, TheDialogFilesAreCountedAndNamedFromOne) {
  EXPECT_EQ("DialogDataManager", value("dlg:classof()"));
  ASSERT_EQ("3", value("dlg:count()"));
  std::vector<std::string> names;
  for (int i = 1; i <= 3; ++i) names.push_back(value("dlg:name(" + std::to_string(i) + ")"));
  // Sorting frees the test from the order in which the database lists its files; only the set of
  // names is checked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"broken", "intro", "shop"}), names);

  // With three files the valid indexes are 1 to 3, so 0 and 4 are the nearest ones outside and -1
  // checks a negative number.
  for (const char* index : {"0", "4", "-1"}) {
    SCOPED_TRACE(index);
    LogCapture log;
    EXPECT_EQ("INVALID DIALOG INDEX", value(std::string("dlg:name(") + index + ")"));
    EXPECT_TRUE(log.has("Can't get dialog name by invalid index"));
  }
}

TEST_F(DialogScriptClassesTest, LabelsAreCountedAndNamed) {
  struct Case {
    const char* expression;
    const char* result;
    const char* message;  // logged, or null for nothing
  };
  // Two kinds of failure are told apart. A bad index in a readable dialog gives the text "INVALID
  // LABEL INDEX", while an unreadable dialog gives nil. "intro" has two labels, so 0 and 3 lie
  // just outside. The differently cased names show that file and label names in a request ignore
  // case.
  const Case cases[] = {
      {"dlg:label_count('intro')", "2", nullptr},
      {"dlg:label_count('INTRO')", "2", nullptr},
      {"dlg:label_count('shop')", "1", nullptr},
      {"dlg:label_count('ghost')", "0",
       "Can't get label count for dialog [ghost]: Dialog data can't be read"},
      {"dlg:label_count('broken')", "0",
       "Can't get label count for dialog [broken]: Dialog data can't be read"},
      {"dlg:label_name('intro', 1)", "greet", nullptr},
      {"dlg:label_name('intro', 2)", "talk", nullptr},
      {"dlg:label_name('intro', 0)", "INVALID LABEL INDEX",
       "Invalid dialog [intro] label [0] index"},
      {"dlg:label_name('intro', 3)", "INVALID LABEL INDEX",
       "Invalid dialog [intro] label [3] index"},
      {"dlg:label_name('ghost', 1)", "nil",
       "Can't get label name for dialog [ghost]: Dialog data can't be read"},
      {"dlg:label_name('broken', 1)", "nil",
       "Can't get label name for dialog [broken]: Dialog data can't be read"},
      {"dlg:phrase_count('intro.greet')", "3", nullptr},
      {"dlg:phrase_count('Intro.Talk')", "1", nullptr},
      {"dlg:phrase_count('intro.nope')", "0", "Can't find dialog label [nope] in dialog [intro]"},
      {"dlg:phrase_count('ghost.buy')", "0",
       "Can't find dialog [ghost]. Full request name is [ghost.buy]"},
      {"dlg:phrase_count('intro')", "0",
       "Invalid dialog label Name: must be [dialog.label], but [intro]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    LogCapture log;
    EXPECT_EQ(c.result, value(c.expression));
    if (c.message) {
      EXPECT_TRUE(log.has(c.message));
    } else {
      // The streamed text is evaluated only when the expectation fails, so front() is never called
      // on an empty list.
      EXPECT_TRUE(log.messages().empty()) << log.texts().front();
    }
  }
  // The missing file's empty resource stays in the manager's list.
  std::vector<std::string> resources;
  for (int i = 0; i < manager.count(); ++i) {
    resources.push_back(manager.resourceAt(i)->holder.name());
  }
  // The list is sorted by name, and "INTRO" and "Intro.Talk" made no entries of their own: they
  // were served by the one for "intro".
  EXPECT_EQ((std::vector<std::string>{"broken", "ghost", "intro", "shop"}), resources);
  EXPECT_TRUE(manager.resourceAt(1)->isInvalid());
}

TEST_F(DialogScriptClassesTest, TheSceneDialogsAreMadeListedFoundAndDeleted) {
  // The mixed-case request is stored in lower case, which is why the scene is asked for
  // "intro.greet" further down.
  ASSERT_EQ("", run("main = dlg:createMain('Intro.Greet')"));
  EXPECT_EQ("Dialog", value("main:classof()"));
  EXPECT_EQ("", run("other = dlg:create('intro.talk')"));
  EXPECT_EQ("Dialog", value("other:classof()"));
  EXPECT_EQ(scene->dialogs().findDialog("intro.greet"), scene->dialogs().mainDialog());

  EXPECT_EQ("2", value("dlg:obj_count()"));
  EXPECT_EQ("intro.greet", value("dlg:obj_name(1)"));
  EXPECT_EQ("intro.talk", value("dlg:obj_name(2)"));
  EXPECT_EQ("INVALID DIALOG INDEX", value("dlg:obj_name(0)"));
  EXPECT_EQ("INVALID DIALOG INDEX", value("dlg:obj_name(3)"));

  struct Refusal {
    const char* expression;
    const char* message;
  };
  // At this point the scene holds the main dialog "intro.greet" and the plain dialog "intro.talk".
  // In order the rows try a second main dialog, a name already taken, a file that doesn't exist
  // and a request without a label.
  const Refusal refusals[] = {
      {"dlg:createMain('shop.buy')",
       "Can't create new main scene dialog: Delete old main scene dialog first"},
      {"dlg:create('intro.talk')", "Dialog with name [intro.talk] already exist in scene [game]"},
      {"dlg:create('ghost.start')", "dialog[ghost]: resource is invalid"},
      {"dlg:create('shop')", "Invalid dialog label Name: must be [dialog.label], but [shop]"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.expression);
    LogCapture log;
    EXPECT_EQ("nil", value(r.expression));
    EXPECT_TRUE(log.has(r.message));
  }
  // None of the refused requests left a dialog behind.
  EXPECT_EQ(2, scene->dialogs().dialogCount());

  // Names are compared exactly.
  EXPECT_EQ("true", value("dlg:test('intro.talk')"));
  // Creation folds the case of a name but this lookup doesn't, so a script has to ask with the
  // lower-case name even if it created the dialog with another spelling.
  EXPECT_EQ("false", value("dlg:test('Intro.Talk')"));
  EXPECT_EQ("Dialog", value("dlg:get('intro.talk'):classof()"));

  {
    LogCapture log;
    EXPECT_EQ("true", value("dlg:delete('intro.talk')"));
    EXPECT_EQ("nil", value("dlg:get('intro.talk')"));
    EXPECT_TRUE(log.has("Can't find game dialog with name [intro.talk]"));
    // get logs a miss and test doesn't. The log is emptied here so that the next check sees only
    // what test writes.
    log.clear();
    EXPECT_EQ("false", value("dlg:test('intro.talk')"));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ("false", value("dlg:delete('intro.talk')"));
    EXPECT_TRUE(log.has("delDialog(): Can't find dialog object [intro.talk] in scene [game]"));
  }
  EXPECT_EQ("1", value("dlg:obj_count()"));

  // Once the main dialog is deleted another can be made.
  EXPECT_EQ("true", value("dlg:delete('intro.greet')"));
  // Deleting the main dialog also clears the scene's main pointer, which is what lets createMain
  // succeed again.
  EXPECT_EQ(nullptr, scene->dialogs().mainDialog());
  EXPECT_EQ("Dialog", value("dlg:createMain('shop.buy'):classof()"));
  EXPECT_EQ(scene->dialogs().findDialog("shop.buy"), scene->dialogs().mainDialog());
}

TEST_F(DialogScriptClassesTest, WithoutASceneNothingIsMadeOrFound) {
  // Only the pointer to the current scene is cleared. The fixture's scene still exists, so its
  // dialog count can show at the end that no call reached it.
  setCurrentScene(nullptr);
  const std::pair<const char*, const char*> cases[] = {
      {"dlg:obj_count()", "0"},
      {"dlg:obj_name(1)", "NULL SCENE PTR"},
      {"dlg:createMain('intro.greet')", "nil"},
      {"dlg:create('intro.talk')", "nil"},
      {"dlg:delete('intro.greet')", "false"},
      {"dlg:test('intro.greet')", "false"},
      {"dlg:get('intro.greet')", "nil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(c.second, value(c.first));
  }
  EXPECT_EQ(0, scene->dialogs().dialogCount());
  // The files are listed all the same.
  EXPECT_EQ("3", value("dlg:count()"));
}

TEST_F(DialogScriptClassesTest, PlayStopAndSkipAnswerAsTheDialogStands) {
  ASSERT_EQ("", run("d = dlg:createMain('intro.greet')"));
  Dialog* dialog = sceneDialog("intro.greet");
  ASSERT_NE(nullptr, dialog);
  // The phrase number also tells the state: -1 before the first play, 0 when playing with no
  // phrase begun, from 1 up for the current phrase, and -2 once finished.
  EXPECT_EQ("-1", value("d.phrase"));
  EXPECT_EQ("false", value("d:isPlay()"));
  {
    LogCapture log;
    EXPECT_EQ("false", value("d:stop()"));
    EXPECT_TRUE(log.has("Can't stop dialog: play first"));
  }

  EXPECT_EQ("true", value("d:play(1)"));
  EXPECT_EQ("true", value("d:isPlay()"));
  EXPECT_EQ("0", value("d.phrase"));
  {
    LogCapture log;
    EXPECT_EQ("false", value("d:play(1)"));
    EXPECT_TRUE(log.has("Dialog[intro.greet]: Can't play: Stop first"));
  }
  // No phrase has begun: skipping has nothing to do.
  EXPECT_EQ("true", value("d:skip()"));

  TimeFrame frame;
  // A single update with this clock begins the first phrase and no more: the number goes from 0 to
  // 1.
  frame.clocks[0].total = 20.0;
  ASSERT_TRUE(dialog->update(frame));
  EXPECT_EQ("1", value("d.phrase"));
  // The first phrase's skip program runs; meanwhile neither a second skip
  // nor a stop is taken.
  EXPECT_EQ("true", value("d:skip()"));
  EXPECT_EQ("false", value("d:skip()"));
  EXPECT_EQ("false", value("d:stop()"));
  EXPECT_EQ("true", value("d:isPlay()"));
  EXPECT_EQ("1", value("d.phrase"));

  // Stop jumps to the closing phrase, which can't be stopped or skipped.
  ASSERT_EQ("true", value("dlg:delete('intro.greet')"));
  ASSERT_EQ("", run("d = dlg:createMain('intro.greet')"));
  dialog = sceneDialog("intro.greet");
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ("true", value("d:play(1)"));
  ASSERT_TRUE(dialog->update(frame));
  EXPECT_EQ("1", value("d.phrase"));
  EXPECT_EQ("true", value("d:stop()"));
  // "greet" has three phrases and "#end" is the third, so the stop goes from 1 to 3 and passes
  // over phrase 2.
  EXPECT_EQ("3", value("d.phrase"));
  EXPECT_EQ("false", value("d:stop()"));
  EXPECT_EQ("false", value("d:skip()"));

  // A label without a closing phrase finishes at once.
  ASSERT_EQ("", run("t = dlg:create('intro.talk')"));
  EXPECT_EQ("true", value("t:play(1)"));
  EXPECT_EQ("true", value("t:stop()"));
  EXPECT_EQ("-2", value("t.phrase"));
  EXPECT_EQ("false", value("t:isPlay()"));
  // A finished dialog can be played again without being made anew.
  EXPECT_EQ("true", value("t:play(1)"));
}

TEST_F(DialogScriptClassesTest, HandlerNamesAreKeptAndTheirEventsQueued) {
  ASSERT_EQ("", run("d = dlg:createMain('intro.greet')"));
  const char* const handlers[] = {"onStarted",        "onFinished",
                                  "onPhraseStarted",  "onPhraseFinished",
                                  "onSubtitleStarted", "onSubtitleFinished"};
  for (const char* handler : handlers) {
    SCOPED_TRACE(handler);
    const std::string property = std::string("d.") + handler;
    // A handler that was never set reads as an empty string, not as nil.
    EXPECT_EQ("", value(property));
    ASSERT_EQ("", run(property + " = 'my_" + std::string(handler) + "'"));
    EXPECT_EQ(std::string("my_") + handler, value(property));
  }
  Dialog* dialog = sceneDialog("intro.greet");
  ASSERT_NE(nullptr, dialog);
  // Reads the name on the C++ side too, so the script property and the dialog's own handler slot
  // are known to be the same.
  EXPECT_EQ("my_onSubtitleFinished", dialog->handler(Dialog::kOnSubtitleFinished));
  // A name longer than a saved game can take back is cut when it is set.
  ASSERT_EQ("", run("d.onPhraseFinished = string.rep('x', 3000)"));
  // The length read back is already 2047 of the 3000 characters, so the cut happens on assignment
  // and not when saving.
  EXPECT_EQ("2047", value("#d.onPhraseFinished"));

  // The start event is queued by play itself; no update has run yet. The five other handlers have
  // names too but queue nothing.
  EXPECT_EQ("true", value("d:play(1)"));
  EXPECT_EQ((std::vector<std::string>{"Dialog.onStarted: my_onStarted(intro.greet)"}),
            world.events);

  // A dialog that finishes tells its onFinished handler.
  world.events.clear();
  ASSERT_EQ("", run("t = dlg:create('intro.talk'); t.onFinished = 'talk_done'"));
  EXPECT_EQ("true", value("t:play(1)"));
  EXPECT_EQ("true", value("t:stop()"));
  // "t" has no onStarted handler, so its play adds no entry and the finish is the only event. It
  // is queued within stop, because "talk" has no closing phrase to play first.
  EXPECT_EQ((std::vector<std::string>{"Dialog.onFinished: talk_done(intro.talk)"}), world.events);

  // An empty name turns the event off.
  world.events.clear();
  // The name is set before it is emptied, so the check shows that an empty string replaces an
  // earlier handler.
  ASSERT_EQ("", run("t.onStarted = 'talk_started'"));
  ASSERT_EQ("", run("t.onStarted = ''"));
  EXPECT_EQ("", value("t.onStarted"));
  LogCapture log;
  EXPECT_EQ("true", value("t:play(1)"));
  EXPECT_TRUE(log.has("Dialog.onStarted (skip event)"));
  EXPECT_TRUE(world.events.empty());
}

TEST_F(DialogScriptClassesTest, ThePhraseIsReadOnly) {
  ASSERT_EQ("", run("d = dlg:createMain('intro.greet')"));
  // Assigning to the property raises a Lua error, so run returns a text that isn't empty.
  EXPECT_NE("", run("d.phrase = 5"));
  EXPECT_EQ("-1", value("d.phrase"));
}

TEST_F(DialogScriptClassesTest, DontRestoreCameraIsTheDialogsFlag) {
  ASSERT_EQ("", run("d = dlg:createMain('intro.greet')"));
  Dialog* dialog = sceneDialog("intro.greet");
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ("false", value("d.dont_restore_camera"));
  ASSERT_EQ("", run("d.dont_restore_camera = true"));
  EXPECT_EQ("true", value("d.dont_restore_camera"));
  // Masking with the flag keeps the dialog's other flags out of the comparison.
  EXPECT_EQ(Dialog::kDontRestoreCamera, dialog->flags & Dialog::kDontRestoreCamera);
  ASSERT_EQ("", run("d.dont_restore_camera = false"));
  EXPECT_EQ("false", value("d.dont_restore_camera"));
  EXPECT_EQ(0u, dialog->flags & Dialog::kDontRestoreCamera);
}

TEST_F(DialogScriptClassesTest, ADeletedDialogHeldByAScriptAnswersFalse) {
  ASSERT_EQ("", run("d = dlg:create('intro.talk')"));
  EXPECT_EQ("true", value("dlg:delete('intro.talk')"));
  // Each of these calls meets a script object whose dialog is gone. They must answer false and log
  // a message; a Lua error would show up as "error: ..." and fail the comparison.
  const char* const calls[] = {"d:play(1)", "d:stop()", "d:skip()", "d:isPlay()",
                               "d:alias('npc', 'guard', 'none')", "d:aim('guard', 'auto')"};
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    LogCapture log;
    EXPECT_EQ("false", value(call));
    EXPECT_TRUE(log.has("Try to use null dialog object"));
  }
  // classof still answers, as the script object keeps its class after its dialog is deleted.
  // Reading the flag gives false rather than an error.
  EXPECT_EQ("Dialog", value("d:classof()"));
  EXPECT_EQ("false", value("d.dont_restore_camera"));
  EXPECT_TRUE(world.events.empty());
}

}  // namespace
