// The phrase player's timing: a phrase begins on its first step, runs its
// commands as their delays pass and ends its own delay after the last of
// them has completed.
#include "logic/dialog_phrase_player.h"

#include "core/log.h"
#include "logic/dialog.h"

void DialogPhrasePlayer::begin(const DialogPhrase& phrase, bool skipProgram) {
  phraseId = phrase.id;
  // The commands are copied because running them changes their kind and delay; the package's own
  // phrase stays unchanged and can be played again.
  commands = skipProgram ? phrase.skip : phrase.commands;
  phraseDelay = skipProgram ? 0.0 : double(phrase.delay);
  start = kNotBegun;
  end = kOpenEnd;
  // One entry per command, at the same index: runVoice(), runSound() and checkEnded() rely on this
  // pairing.
  m_running.assign(commands.size(), Running());
}

void DialogPhrasePlayer::clear() {
  phraseId.clear();
  commands.clear();
  m_running.clear();
  start = kIdle;
  phraseDelay = kIdle;
  end = kOpenEnd;
}

double DialogPhrasePlayer::elapsedAt(const TimeFrame& frame) const {
  return start > 0.0 ? frame.game().total - start : 0.0;
}

void DialogPhrasePlayer::update(const TimeFrame& frame) {
  if (idle()) return;
  const double now = frame.game().total;
  if (start == kNotBegun) {
    m_dialog.fireEvent(Dialog::kOnPhraseStarted);
    logDialog("--------- phrase %i -------", m_dialog.phrase);
    // Nothing runs before the next step.
    start = now + 1e-10;
    end = kOpenEnd;
  }
  const double elapsed = now - start;
  // On the step that begins the phrase, elapsed is slightly negative, so the step ends here.
  if (elapsed < 0.0) return;
  if (elapsed <= end) {
    bool pending = false;
    for (size_t i = 0; i < commands.size(); ++i) {
      DialogCommand& command = commands[i];
      if (command.kind == DialogCommand_Invalid || command.kind == DialogCommand_Done) continue;
      if (elapsed < double(command.delay)) {
        pending = true;
        continue;
      }
      // A started voice or sound has a negative delay: it passes the time test above, is not run
      // again and is only polled.
      if (command.delay >= 0.0f) executeCommand(int32_t(i), command, false, frame);
      checkEnded(int32_t(i), command, frame, false);
      if (command.kind != DialogCommand_Done) pending = true;
    }
    if (!pending && phraseDelay >= 0.0) {
      // Set once, as phraseDelay is cleared next. If the last command completes at 2.0 with a
      // delay of 0.5, the phrase ends at 2.5; with a delay of 0 it ends in this same step.
      end = elapsed + phraseDelay;
      phraseDelay = kIdle;
    }
  }
  if (elapsed >= end) {
    // Idle before the event fires, so a phrase begun by the event's handler is not overwritten.
    start = kIdle;
    m_dialog.fireEvent(Dialog::kOnPhraseFinished);
  }
}

// Completes the phrase at once: commands still waiting run in list order whatever their delay, so
// their effects are not lost, while voices and sounds already started are cut off.
void DialogPhrasePlayer::finish(const TimeFrame& frame) {
  if (idle()) return;
  for (size_t i = 0; i < commands.size(); ++i) {
    DialogCommand& command = commands[i];
    if (command.kind == DialogCommand_Invalid || command.kind == DialogCommand_Done) continue;
    const bool streamed =
        command.kind == DialogCommand_Voice || command.kind == DialogCommand_Sound;
    if (streamed && isRunning(command)) {
      checkEnded(int32_t(i), command, frame, true);
    } else {
      executeCommand(int32_t(i), command, true, frame);
    }
  }
  start = kIdle;
  m_dialog.fireEvent(Dialog::kOnPhraseFinished);
}
