// The phrase player of a dialog: runs the commands of the current phrase
// (or of its skip program) at their delays on the game clock, watches voices
// and sounds until they end, and then waits out the phrase's own delay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "logic/dialog_package.h"
#include "objects/object_handle.h"

class Dialog;

class DialogPhrasePlayer {
 public:
  static constexpr double kIdle = -1.0;
  static constexpr double kNotBegun = 0.0;
  static constexpr double kOpenEnd = 10000000.0;

  explicit DialogPhrasePlayer(Dialog& dialog) : m_dialog(dialog) {}

  bool idle() const { return start < 0.0; }
  // Copies the phrase's commands (or its skip program, with phrase delay
  // 0); the first update begins it.
  void begin(const DialogPhrase& phrase, bool skipProgram);
  // One step; `now` is the frame's game-clock time.
  void update(const TimeFrame& frame);
  // Completes every command still to do (voices and sounds not started,
  // running ones ended), then the phrase ends.
  void finish(const TimeFrame& frame);
  // Idle, no commands.
  void clear();

  // Runs one command; `finishing` while the phrase is completed early. The
  // command's kind becomes 15 on success (a started voice or sound keeps its
  // kind and is marked running), 0 on failure; both are traced.
  bool executeCommand(int32_t index, DialogCommand& command, bool finishing,
                      const TimeFrame& frame);
  // For a running voice or sound: ends it when it has finished, or at once
  // with `force`.
  void checkEnded(int32_t index, DialogCommand& command, const TimeFrame& frame, bool force);

  // A started voice or sound: its delay is replaced by -(|delay| + 100).
  static bool isRunning(const DialogCommand& command) { return command.delay < 0.0f; }
  static float givenDelay(const DialogCommand& command) {
    return command.delay < 0.0f ? -command.delay - 100.0f : command.delay;
  }

  std::string phraseId;
  double start = kIdle;
  double phraseDelay = kIdle;
  double end = kOpenEnd;
  std::vector<DialogCommand> commands;

 private:
  // What a started voice or sound needs to be ended.
  struct Running {
    ObjectHandle target;
    std::string folder;
    std::string name;
    std::string objectName;  // the scene sound's name
    double length = -1.0;    // the voice's seconds, once asked
  };

  double elapsedAt(const TimeFrame& frame) const;
  bool runVoice(int32_t index, DialogCommand& command, ObjectHandle target);
  bool runSound(int32_t index, DialogCommand& command, ObjectHandle target);
  void endVoice(Running& running, DialogCommand& command);
  // While nothing can be heard a voice lasts its length after its delay.
  bool silentVoiceDue(const DialogCommand& command, Running& running, double elapsed);

  Dialog& m_dialog;
  std::vector<Running> m_running;
};
