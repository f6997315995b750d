// The dialog's playing on the game clock: events and their order, phrases
// one after the other, stop and skip, and the refusals.
#include <gtest/gtest.h>

#include "tests/logic/dialog_fixture.h"

namespace {

using namespace dialogtest;

// Each test fills a label with phrases, makes a dialog for it, starts it with scriptPlay and moves
// it by calling update with chosen times, so nothing depends on real time. Results are read from
// the phrase number, the captured log, and the fixture's world, which records script events and
// game calls in order. These lists keep growing until cleared, so tests clear them before the step
// they want to check. Starting and stepping are separate: scriptPlay only sets the position, and
// the next update begins the phrase.
class DialogPlayer : public DialogTest {};

TEST_F(DialogPlayer, AnEmptyPhraseBeginsOnTheFirstStepAndEndsOnTheNextAdvancingOne) {
  label({phrase("p1", 0.0f)});
  make();
  handleAll();
  EXPECT_TRUE(dialog->scriptPlay(1));
  // The number kept is one below the phrase asked for, because update advances it before beginning
  // a phrase: play(1) leaves 0, and the first step makes it 1.
  EXPECT_EQ(0, dialog->phrase);
  EXPECT_EQ((std::vector<std::string>{"Dialog.onStarted h_started('intro.start');"}),
            world.events);
  world.events.clear();
  dialog->update(at(1.0));
  EXPECT_EQ(1, dialog->phrase);
  EXPECT_EQ((std::vector<std::string>{"Dialog.onPhraseStarted h_phrase('intro.start');"}),
            world.events);
  world.events.clear();
  // The clock stands still: the phrase waits.
  dialog->update(at(1.0));
  EXPECT_TRUE(world.events.empty());
  EXPECT_TRUE(dialog->isPlaying());
  // Even a phrase of length zero needs the clock to move past its start, here from 1.0 to 1.05,
  // before it ends. Being the last phrase, it ends the dialog in the same step.
  dialog->update(at(1.05));
  EXPECT_EQ((std::vector<std::string>{"Dialog.onPhraseFinished h_phrase_done('intro.start');",
                                      "Dialog.onFinished h_finished('intro.start');"}),
            world.events);
  EXPECT_EQ(Dialog::kFinished, dialog->phrase);
  EXPECT_FALSE(dialog->isPlaying());
  // A finished dialog may play again.
  EXPECT_TRUE(dialog->scriptPlay(1));
}

TEST_F(DialogPlayer, PhrasesFollowEachOtherAndTheNextBeginsInTheStepThePreviousEnds) {
  label({phrase("p1", 0.5f), phrase("p2", 0.5f), phrase("p3", 0.5f)});
  make();
  handleAll();
  LogCapture log;
  dialog->scriptPlay(2);
  // Starting at 2 stores 1, so this step begins phrase 2 and phrase 1 is never entered.
  dialog->update(at(0.0));
  EXPECT_EQ(2, dialog->phrase);
  EXPECT_TRUE(log.has("--------- phrase 2 -------"));
  std::vector<int> started;
  double t = 0.0;
  // Phrases 2 and 3 last about one second together. The limit of 3.0 makes a dialog that never
  // ends fail the check on kFinished instead of hanging the test.
  for (; t < 3.0 && dialog->isPlaying(); t += 0.1) {
    // Without clearing on each pass, an old start event would be counted again in later steps.
    world.events.clear();
    dialog->update(at(t));
    for (const std::string& e : world.events) {
      if (e.find("onPhraseStarted") != std::string::npos) started.push_back(dialog->phrase);
    }
  }
  // Phrase 2 began before the loop, and the loop's first pass repeats time 0.0, so the only start
  // seen here is that of phrase 3.
  EXPECT_EQ(std::vector<int>{3}, started);
  EXPECT_FALSE(log.has("--------- phrase 1 -------"));
  EXPECT_EQ(Dialog::kFinished, dialog->phrase);
}

TEST_F(DialogPlayer, PlayingWhilePlayingIsRefused) {
  label({phrase("p1", 5.0f)});
  make();
  dialog->scriptPlay(1);
  LogCapture log;
  // No update has run yet, so no phrase has begun; scriptPlay alone is enough to make a second
  // play refused.
  EXPECT_FALSE(dialog->scriptPlay(1));
  EXPECT_TRUE(log.has("Dialog[intro.start]: Can't play: Stop first"));
}

TEST_F(DialogPlayer, AnEmptyHandlerSkipsItsEventWithANote) {
  label({phrase("p1", 0.0f)});
  make();
  handleAll();
  dialog->setHandler(Dialog::kOnStarted, "");
  LogCapture log;
  dialog->scriptPlay(1);
  EXPECT_TRUE(log.has("Dialog.onStarted (skip event)"));
  // No step has begun a phrase, so onStarted was the only event due, and skipping it leaves the
  // list empty.
  EXPECT_TRUE(world.events.empty());
}

TEST_F(DialogPlayer, StopCompletesThePhraseAndPlaysTheClosingPhrase) {
  // Phrase 3 has a script command and a voice still to come; the closing
  // phrase calls "bye".
  label({phrase("p1", 0.0f), phrase("p2", 0.0f),
         phrase("f\\v3", 0.0f,
                {cmd(DialogCommand_Script, 5.0f, "", "late"),
                 cmd(DialogCommand_Voice, 5.0f)}),
         phrase("#end", 0.0f, {cmd(DialogCommand_Script, 0.0f, "", "bye")})});
  make();
  handleAll();
  dialog->scriptPlay(3);
  dialog->update(at(0.0));
  dialog->update(at(0.1));
  // The phrase has length zero, but its commands at 5.0 keep it open at 0.1, so stop finds both
  // still pending.
  ASSERT_EQ(3, dialog->phrase);
  world.events.clear();
  EXPECT_TRUE(dialog->scriptStop());
  // The pending script command ran at once, the voice was not started.
  EXPECT_EQ((std::vector<std::string>{"dialog call dlg_late('intro.start', 'intro', 'nul');",
                                      "Dialog.onPhraseFinished h_phrase_done('intro.start');"}),
            world.events);
  EXPECT_TRUE(world.calls.empty());
  // Stop has already moved to the closing phrase, but its start event is absent above: it comes
  // with a later update. Until the closing phrase is over, further stop and skip calls are
  // refused.
  EXPECT_EQ(4, dialog->phrase);
  EXPECT_FALSE(dialog->scriptStop());
  EXPECT_FALSE(dialog->scriptSkip());
  world.events.clear();
  const double end = runUntil(0.2, 2.0, 0.1, [&] { return !dialog->isPlaying(); });
  EXPECT_GT(end, 0.0);
  ASSERT_EQ(4u, world.events.size());
  EXPECT_EQ("Dialog.onPhraseStarted h_phrase('intro.start');", world.events[0]);
  EXPECT_EQ("dialog call dlg_bye('intro.start', 'intro', 'nul');", world.events[1]);
  EXPECT_EQ("Dialog.onFinished h_finished('intro.start');", world.events[3]);
}

TEST_F(DialogPlayer, StopWithoutAClosingPhraseFinishesAtOnce) {
  // No phrase is named "#end", so stop goes straight to kFinished and p2, though next in order, is
  // not played.
  label({phrase("p1", 5.0f), phrase("p2", 0.0f)});
  make();
  handleAll();
  dialog->scriptPlay(1);
  dialog->update(at(0.0));
  world.events.clear();
  EXPECT_TRUE(dialog->scriptStop());
  EXPECT_EQ(Dialog::kFinished, dialog->phrase);
  EXPECT_EQ((std::vector<std::string>{"Dialog.onPhraseFinished h_phrase_done('intro.start');",
                                      "Dialog.onFinished h_finished('intro.start');"}),
            world.events);
}

TEST_F(DialogPlayer, StopAndSkipNeedAPlayingDialog) {
  label({phrase("p1", 0.0f)});
  make();
  LogCapture log;
  EXPECT_FALSE(dialog->scriptStop());
  EXPECT_TRUE(log.has("Can't stop dialog: play first"));
  // Skip of a dialog whose player is idle has nothing to do.
  EXPECT_TRUE(dialog->scriptSkip());
}

TEST_F(DialogPlayer, SkipRunsTheSkipProgramOrWarnsWithoutOne) {
  // The second list of p1 is its skip program. The script at 4.0 is still pending when skip is
  // called at 0.0.
  label({phrase("p1", 5.0f, {cmd(DialogCommand_Script, 4.0f, "", "slow")},
                {cmd(DialogCommand_Script, 0.0f, "", "skipped")}),
         phrase("p2", 5.0f, {cmd(DialogCommand_Script, 4.0f, "", "slow2")}),
         phrase("p3", 0.0f)});
  make();
  dialog->scriptPlay(1);
  dialog->update(at(0.0));
  // Skip first completes the current phrase, so "slow" runs at once instead of at 4.0. No event
  // handlers are set in this test, so the event list holds only the dialog calls.
  EXPECT_TRUE(dialog->scriptSkip());
  // The skip program runs instead; stop and skip wait for it.
  EXPECT_EQ((std::vector<std::string>{"dialog call dlg_slow('intro.start', 'intro', 'nul');"}),
            world.events);
  EXPECT_FALSE(dialog->scriptSkip());
  world.events.clear();
  dialog->update(at(0.1));
  dialog->update(at(0.2));
  EXPECT_EQ((std::vector<std::string>{"dialog call dlg_skipped('intro.start', 'intro', 'nul');"}),
            world.events);
  // The skip program has no delay of its own: the next phrase begins in the
  // same step.
  EXPECT_EQ(2, dialog->phrase);
  dialog->update(at(0.3));
  LogCapture log;
  world.events.clear();
  // A missing skip program is only a warning: skip still succeeds and runs the pending "slow2".
  EXPECT_TRUE(dialog->scriptSkip());
  EXPECT_TRUE(log.has("Warning: Can't play skip phrase 2 in dialog [intro.start]: Skip program "
                      "NOT defined"));
  EXPECT_EQ((std::vector<std::string>{"dialog call dlg_slow2('intro.start', 'intro', 'nul');"}),
            world.events);
  // Without a skip program the next phrase waits for the next step.
  EXPECT_EQ(2, dialog->phrase);
  dialog->update(at(0.4));
  EXPECT_EQ(3, dialog->phrase);
}

TEST_F(DialogPlayer, MissingDataOrLabelFinishesTheDialog) {
  const struct {
    const char* label;
    bool empty;
    const char* message;
  } cases[] = {
      {"nolabel", false, "Can't play dialog [intro] label nolabel: Label not found"},
      {"start", true, "Can't play dialog [intro] label start: Label is EMPTY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    package().labels.clear();
    // The phrases go under the label "start", so the case asking for "nolabel" finds a filled
    // package without its label, while the other finds its label with no phrases.
    label(c.empty ? std::vector<DialogPhrase>{} : std::vector<DialogPhrase>{phrase("p", 0.0f)});
    make(c.label);
    handleAll();
    LogCapture log;
    dialog->scriptPlay(1);
    // Drops what scriptPlay reported, leaving only what the failing step adds. The label is looked
    // up in update, so the failure shows there.
    world.events.clear();
    EXPECT_FALSE(dialog->update(at(0.0)));
    EXPECT_TRUE(log.has(c.message));
    EXPECT_EQ(Dialog::kFinished, dialog->phrase);
    // The finish event fires although no phrase began, so a script waiting for the end still hears
    // of it.
    EXPECT_EQ(std::vector<std::string>{"Dialog.onFinished h_finished('intro." +
                                       std::string(c.label) + "');"},
              world.events);
  }
}

TEST_F(DialogPlayer, AnUnreadablePackageFinishesTheDialog) {
  label({phrase("p", 0.0f)});
  make();
  // The data is dropped after the dialog is made and the holder is marked busy, so the step cannot
  // read the package and returns false.
  resource->holder.release();
  resource->holder.flags |= ResourceHolderBase::kBusy;
  LogCapture log;
  dialog->scriptPlay(1);
  EXPECT_FALSE(dialog->update(at(0.0)));
  EXPECT_TRUE(log.has("Can't read dialog [intro] data"));
  EXPECT_EQ(Dialog::kFinished, dialog->phrase);
}

TEST_F(DialogPlayer, AStartBelowOneBeginsAtTheFirstPhrase) {
  label({phrase("p1", 0.0f)});
  make();
  // Taken as it stands, 0 would store -1, a number at which a step begins nothing. The start is
  // raised to 1, which stores 0 and lets the first step reach phrase 1.
  dialog->scriptPlay(0);
  dialog->update(at(0.0));
  EXPECT_EQ(1, dialog->phrase);
  EXPECT_GT(runUntil(0.1, 1.0, 0.1, [&] { return !dialog->isPlaying(); }), 0.0);
}

TEST_F(DialogPlayer, ACameraCommandGivesTheGameViewBackUnlessTold) {
  for (bool dontRestore : {false, true}) {
    SCOPED_TRACE(dontRestore);
    package().labels.clear();
    // Calls left from the first round would otherwise appear in the second round's comparison.
    world.calls.clear();
    label({phrase("p1", 0.0f, {cmd(DialogCommand_Camera, 0.0f, "", "[cam1]")})});
    make();
    if (dontRestore) dialog->flags |= Dialog::kDontRestoreCamera;
    dialog->scriptPlay(1);
    EXPECT_GT(runUntil(0.0, 1.0, 0.1, [&] { return !dialog->isPlaying(); }), 0.0);
    // The shot comes first and the camera stack is cleared after it; with kDontRestoreCamera set
    // the shot is the only call.
    std::vector<std::string> expected = {"shots 1"};
    if (!dontRestore) expected.push_back("clear camera stack");
    EXPECT_EQ(expected, world.calls);
  }
}

}  // namespace
