// What each dialog command does, and when a started voice or sound has
// ended. Every command run is traced once in the dialog log: the
// "[[DLG_CMD]]" line on success, the FAILED line on failure, after which the
// command is never run again.
#include <cmath>
#include <cstdio>
#include <string>

#include "camera/camera_shots.h"
#include "core/log.h"
#include "logic/dialog.h"
#include "logic/dialog_data_manager.h"
#include "logic/dialog_phrase_player.h"
#include "logic/dialog_world.h"
#include "objects/model.h"
#include "script/script_call.h"
#include "sound/sound_packages.h"
#include "sound/sound_resource.h"
#include "sound/sound_system.h"

namespace {

// Null for a null object as well as for any other object type, so callers test one result. The
// type tag is checked before the cast, and the cast itself can still yield null.
Model* commandModel(GameObject* object) {
  return object && object->objectType() == GameObjectType_MODEL ? dynamic_cast<Model*>(object)
                                                                : nullptr;
}

// The body or face sequence on a model target.
bool playModelSequence(ObjectHandle target, GameObject* object, const std::string& text,
                       bool face, const TimeFrame& frame) {
  const char* what = face ? "face animation" : "animation";
  if (target.isNull()) return logDialogError("Can't play %s on zero object", what);
  Model* model = commandModel(object);
  if (!model) {
    return logDialogError("Can't play %s for non-model object [%s]", what,
                          object ? object->instanceName() : "NULL");
  }
  // A face sequence returns at once; only a body sequence goes on to the forced update, so that
  // the model is updated with this frame's time as soon as the sequence has started.
  if (face) return model->playFaceSequence(text.c_str());
  if (!model->playSequence(text.c_str())) return false;
  model->forceUpdate(frame);
  return true;
}

// Nothing can be heard: no device, or the master or the voice channel at 0.
bool voicesSilent() {
  // Having no sound system or no device counts as silence, and is tested first because the volumes
  // below are read through g_sound.
  if (!g_sound || !g_sound->device()) return true;
  const SoundVolumeSettings& v = g_sound->volumes;
  const float master = v.master.factor * v.master.volume;
  const SoundChannelVolume& voice = v.channels[SOUND_CHANNEL_Voice];
  // One zero among the four numbers is enough: master 1.0 * 0.5 gives 0.5, and a voice volume of 0
  // makes the product 0. A very low but nonzero volume still counts as audible.
  return master == 0.0f || master * voice.factor * voice.volume == 0.0f;
}

}  // namespace

// Starts the voice either on the target object or, with a null target, as a scene sound on the
// voice channel. The index must be a valid place in m_running, which begin() sizes to the command
// list. The started event is fired before the attempt, so a failure has to fire the finished event
// here: endVoice() will not be reached for it.
bool DialogPhrasePlayer::runVoice(int32_t index, DialogCommand& command, ObjectHandle target) {
  DialogWorld& world = dialogWorld();
  // A voice command without text speaks the phrase's own id, which then has to have the
  // folder\name form.
  const std::string path = command.text.empty() ? phraseId : command.text;
  Running& running = m_running[size_t(index)];
  running = Running();
  // The split is at the first backslash: "guard\hello" gives folder "guard" and name "hello",
  // while "a\b\c" gives "a" and "b\c". Without one both parts stay empty, and the subtitle events
  // still come as a pair.
  const size_t slash = path.find('\\');
  if (slash == std::string::npos) {
    logDialogError("INVALID dialog phrase voice name [%s]", path.c_str());
  } else {
    running.folder = path.substr(0, slash);
    running.name = path.substr(slash + 1);
  }
  m_dialog.fireEvent(Dialog::kOnSubtitleStarted, running.folder.c_str(), running.name.c_str());
  const std::string voice = running.folder + "\\" + running.name;
  // For a voice without a target this is the key of the scene sound, by which checkEnded() and
  // endVoice() find it again. With a target it only serves the log.
  running.objectName = m_dialog.name() + "." + running.name;
  bool played = false;
  if (!target.isNull()) {
    GameObject* object = target.get();
    if (object && object->objectType() != GameObjectType_MODEL) {
      logDialogError("Can't play voice [%s] for not-model object [%s]", voice.c_str(),
                     command.object.c_str());
    } else if (world.objectVoice(target, voice.c_str())) {
      played = true;
      // The speakers move on only when the object really got the voice; a failed voice leaves both
      // as they were.
      m_dialog.previousSpeaker = m_dialog.speaker;
      m_dialog.speaker = target;
    } else {
      logDialogError("Can't play voice [%s] for object [%s]", voice.c_str(),
                     command.object.c_str());
    }
    // Kept because a null or non-null target later decides how the voice is polled and stopped:
    // through the object, or by the scene sound's name.
    running.target = target;
  } else if (world.playSceneSound(SOUND_CHANNEL_Voice, running.objectName.c_str(), voice.c_str(),
                                  0)) {
    played = true;
  } else {
    logDialogError("Can't play voice [%s]", voice.c_str());
  }
  // A negative delay marks the command as started, so update() does not run it again. The 100
  // keeps a delay of 0 distinguishable: 0 becomes -100 and 2.5 becomes -102.5.
  command.delay = -(std::fabs(command.delay) + 100.0f);
  // A failed voice is never watched: its subtitle ends now.
  if (!played) {
    m_dialog.fireEvent(Dialog::kOnSubtitleFinished, running.folder.c_str(),
                       running.name.c_str());
  }
  return played;
}

// Plays the sound as a scene sound on the effect channel, target or not; a target only gets the
// sound linked to it afterwards. A null target is therefore no failure here.
bool DialogPhrasePlayer::runSound(int32_t index, DialogCommand& command, ObjectHandle target) {
  DialogWorld& world = dialogWorld();
  Running& running = m_running[size_t(index)];
  running = Running();
  char name[512];
  // The command's index is part of the name, so the same sound used twice in one phrase gets two
  // scene sounds, such as "intro.door.1" and "intro.door.3", and each is polled and deleted on its
  // own.
  std::snprintf(name, sizeof name, "%s.%s.%i", m_dialog.name().c_str(), command.text.c_str(),
                int(index));
  running.objectName = name;
  running.target = target;
  const bool played =
      world.playSceneSound(SOUND_CHANNEL_Effect, name, command.text.c_str(), 0);
  if (!played) {
    logDialogError("Can't play sound [%s] for object [%s]", command.text.c_str(),
                   command.object.c_str());
  } else if (!target.isNull()) {
    if (SceneSound* sound = world.findSceneSound(SOUND_CHANNEL_Effect, name)) {
      world.linkObjects(sound->handle(), target);
    }
  }
  // The same started mark as in runVoice(): 1.5 becomes -101.5.
  command.delay = -(std::fabs(command.delay) + 100.0f);
  return played;
}

// Runs one command and records the outcome in its kind: Done when it is complete, Invalid when it
// failed, and unchanged for a voice or sound that has started and still has to be watched by
// checkEnded(). With `finishing`, a voice or sound returns true with its kind untouched and no log
// line.
bool DialogPhrasePlayer::executeCommand(int32_t index, DialogCommand& command, bool finishing,
                                        const TimeFrame& frame) {
  DialogWorld& world = dialogWorld();
  const uint32_t kind = command.kind;
  // Voices and sounds are not started while a phrase is completed early.
  if (finishing && (kind == DialogCommand_Voice || kind == DialogCommand_Sound)) return true;
  ObjectHandle target;
  // In still frame mode the target stays null even when the command names an object, so commands
  // that need one get a null handle.
  if (!world.stillFrameMode() && !command.object.empty()) {
    target = m_dialog.aliases.add(command.object.c_str(), true);
  }
  // The handle can be non-null while the object is null, so the cases below test the two
  // separately.
  GameObject* object = target.isNull() ? nullptr : target.get();
  const std::string& text = command.text;
  bool ok = false;
  bool running = false;
  switch (kind) {
    case DialogCommand_Camera: {
      CameraShotList shots;
      if (!shots.parse(text.c_str())) {
        ok = logDialogError("Can't get command camera stack data");
      } else {
        ok = world.runCameraShots(shots, frame);
        // The camera is marked as used once the shots have been parsed, whatever runCameraShots()
        // returns, unless the dialog carries kDontRestoreCamera.
        if (!(m_dialog.flags & Dialog::kDontRestoreCamera)) m_dialog.flags |= Dialog::kCameraUsed;
      }
      break;
    }
    case DialogCommand_Voice:
      ok = runVoice(index, command, target);
      running = ok;
      break;
    case DialogCommand_Anim:
    case DialogCommand_Face:
      ok = playModelSequence(target, object, text, kind == DialogCommand_Face, frame);
      break;
    case DialogCommand_Teleport:
      ok = world.teleportObject(target, text.c_str());
      if (ok) {
        // The object is fetched from the handle again after the teleport, and a model is updated
        // with this frame's time. Other object types need no such step here.
        if (Model* model = commandModel(target.isNull() ? nullptr : target.get())) {
          model->forceUpdate(frame);
        }
      }
      break;
    case DialogCommand_Hide:
    case DialogCommand_Show:
      ok = world.customizeObject(target, kind == DialogCommand_Show,
                                 text.empty() ? nullptr : text.c_str());
      break;
    case DialogCommand_Script: {
      // The word ends at the first blank within its first 128 characters
      // (not at a leading one); the rest is the argument.
      size_t cut = std::string::npos;
      for (size_t i = 1; i < text.size() && i < 128; ++i) {
        if (text[i] == ' ' || text[i] == '\t') {
          cut = i;
          break;
        }
      }
      const std::string word = cut == std::string::npos ? text : text.substr(0, cut);
      std::string argument = cut == std::string::npos ? std::string() : text.substr(cut + 1);
      // "give key 2" calls dlg_give with the argument "key 2"; "give" alone, or with one trailing
      // blank, passes "nul". The placeholder keeps the argument positions fixed: dialog name,
      // resource name, argument, then the target's name if there is one.
      if (argument.empty()) argument = "nul";
      ScriptCall call;
      call.initNoArgs(("dlg_" + word).c_str(), 0.0f);
      call.addArgument(m_dialog.name().c_str());
      call.addArgument(m_dialog.resource().holder.name());
      call.addArgument(argument.c_str());
      // When the handle yields no object, the name written in the command is passed instead.
      if (!target.isNull()) call.addArgument(object ? object->instanceName() : command.object.c_str());
      ok = world.queueScriptEvent(call, "dialog call");
      break;
    }
    case DialogCommand_Look:
      m_dialog.setLook(command.object.c_str(), text.c_str());
      ok = true;
      break;
    case DialogCommand_Sound:
      ok = runSound(index, command, target);
      running = ok;
      break;
    case DialogCommand_Play:
    case DialogCommand_Stop:
      ok = world.setParticlePlaying(target, kind == DialogCommand_Play);
      break;
    case DialogCommand_Reset:
      ok = world.resetParticle(target);
      break;
    default:
      ok = false;
      break;
  }
  const double time = elapsedAt(frame);
  // The name is taken from the copy of the kind made on entry, since command.kind is overwritten
  // below. An unknown kind has a null name, which must not reach the %s of the log.
  const char* kindName = dialogCommandKindName(kind);
  if (!kindName) kindName = "";
  if (ok) {
    // A started voice or sound keeps its kind, because checkEnded() chooses by it how to poll; it
    // becomes Done only when it has ended.
    if (!running) command.kind = DialogCommand_Done;
    logDialog("%3.1f#%20s >> %20s(%s)\t\t\t>>>  %s:%s[[DLG_CMD]](%i)>", time,
              command.object.c_str(), kindName, text.c_str(), m_dialog.name().c_str(),
              m_dialog.label().c_str(), int(m_dialog.phrase));
  } else {
    command.kind = DialogCommand_Invalid;
    logDialogError("%3.1f#FAILED>>>    %s:%s[[DLG_CMD]](%i)>  #%s>> %s(%s)", time,
                   m_dialog.name().c_str(), m_dialog.label().c_str(), int(m_dialog.phrase),
                   command.object.c_str(), kindName, text.c_str());
  }
  return ok;
}

// True while an unheard voice must still hold its phrase, so that subtitles keep their time with
// the sound off. With a length of 3.2 and a given delay of 1.5 it holds until 4.7 seconds into the
// phrase.
bool DialogPhrasePlayer::silentVoiceDue(const DialogCommand& command, Running& running,
                                        double elapsed) {
  if (!voicesSilent()) return false;
  // A negative length means not looked up yet, so the package is asked once per voice. A missing
  // resource gives 0, and the voice is then held no longer than its given delay.
  if (running.length < 0.0) {
    const std::string voice = running.folder + "\\" + running.name;
    SoundResource* resource =
        g_sound ? g_sound->packages().get(SOUND_CHANNEL_Voice, voice.c_str()) : nullptr;
    running.length = resource ? resource->length() : 0.0;
  }
  return elapsed < running.length + double(givenDelay(command));
}

// Used both for a voice that has ended by itself and for one cut short. The scene sound may
// already be gone, so it is looked up before it is deleted.
void DialogPhrasePlayer::endVoice(Running& running, DialogCommand& command) {
  DialogWorld& world = dialogWorld();
  if (!running.target.isNull()) {
    world.stopVoice(running.target);
  } else if (world.findSceneSound(SOUND_CHANNEL_Voice, running.objectName.c_str())) {
    world.deleteSceneSound(SOUND_CHANNEL_Voice, running.objectName.c_str());
  }
  m_dialog.fireEvent(Dialog::kOnSubtitleFinished, running.folder.c_str(), running.name.c_str());
  command.kind = DialogCommand_Done;
  logDialog("Dialog: Stopped voice [%s]", running.objectName.c_str());
}

// Polls a started command and closes it when its sound is over; with `force` it is closed even
// while playing. Commands that are not running, or whose index lies outside m_running, are left
// alone.
void DialogPhrasePlayer::checkEnded(int32_t index, DialogCommand& command, const TimeFrame& frame,
                                    bool force) {
  if (!isRunning(command) || index < 0 || size_t(index) >= m_running.size()) return;
  DialogWorld& world = dialogWorld();
  Running& running = m_running[size_t(index)];
  if (command.kind == DialogCommand_Voice) {
    if (!force) {
      // False here does not end the voice yet: it means the sound can be heard or the silent time
      // is over, and the real playing state decides below.
      if (silentVoiceDue(command, running, elapsedAt(frame))) return;
      bool playing = false;
      if (!running.target.isNull()) {
        playing = world.testVoice(running.target);
      } else {
        SceneSound* sound = world.findSceneSound(SOUND_CHANNEL_Voice, running.objectName.c_str());
        playing = sound && (sound->flags & SceneSound::kPlaying);
      }
      if (playing) return;
    }
    endVoice(running, command);
  } else if (command.kind == DialogCommand_Sound) {
    SceneSound* sound = world.findSceneSound(SOUND_CHANNEL_Effect, running.objectName.c_str());
    // A sound that no longer exists in the scene counts as ended.
    if (!force && sound && (sound->flags & SceneSound::kPlaying)) return;
    if (sound) world.deleteSceneSound(SOUND_CHANNEL_Effect, running.objectName.c_str());
    command.kind = DialogCommand_Done;
    logDialog("Dialog: Stopped sound [%s]", running.objectName.c_str());
  }
}
