// The dialog object (object kind 10): plays one label of a dialog resource
// in its scene, phrase after phrase, and tells the scripts through six
// events. Its alias table maps the names the dialog file uses to objects of
// the scene and holds their look targets; the scene's name resolution and
// look-target query go through the main dialog's table.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "logic/dialog_phrase_player.h"
#include "render/resource_item.h"
#include "world/scene_services.h"

class DataStream;
class DialogResource;
class Scene;
struct DialogLabel;
struct DialogPackage;

struct DialogAlias {
  static constexpr uint32_t kLookNone = 0;
  static constexpr uint32_t kLookAuto = 1;
  static constexpr uint32_t kLookTarget = 2;

  std::string alias;
  std::string object;
  std::string lookTarget;
  ObjectHandle handle;
  uint32_t lookMode = kLookNone;
};

// Sorted by alias name, byte-wise.
class DialogAliases {
 public:
  // The record's handle for the name: a missing name gets a record of its
  // own (alias = object = name, resolved now, reporting a miss when asked).
  ObjectHandle add(const char* name, bool report);
  // A new record for the object under the alias, resolved now: a particle
  // of that name, else a game object (reported when asked).
  static DialogAlias make(const char* object, const char* alias, bool report);
  // False when the alias name is taken (the table unchanged).
  bool insert(DialogAlias record);
  // The table made of records in any order at once: sorted by alias name,
  // and of records sharing a name only the first one kept.
  void assign(std::vector<DialogAlias> records);
  DialogAlias* find(const std::string& alias);
  // The first record, in alias order, whose handle is the object.
  DialogAlias* firstFor(ObjectHandle object);
  void clear() { items.clear(); }

  std::vector<DialogAlias> items;
};

class Dialog : public SceneDialog, public ResourceReferrer {
 public:
  static constexpr uint32_t kClosing = 0x0400;
  static constexpr uint32_t kCameraUsed = 0x8000;
  static constexpr uint32_t kDontRestoreCamera = 0x10000;

  static constexpr int32_t kNeverPlayed = -1;
  static constexpr int32_t kFinished = -2;
  static constexpr int32_t kStopRequest = -100;
  // The highest phrase number a dialog holds between steps: play(n) sets
  // n - 1. A saved number outside kFinished..kPhraseMax is refused.
  static constexpr int32_t kPhraseMax = INT32_MAX - 1;

  enum Event {
    kOnStarted,
    kOnFinished,
    kOnPhraseStarted,
    kOnPhraseFinished,
    kOnSubtitleStarted,
    kOnSubtitleFinished,
    kEventCount,
  };
  // Handler names are cut to this many characters when set.
  static constexpr size_t kHandlerMax = 2047;

  // A null or empty label: the dialog of a saved game, named when loaded.
  Dialog(DialogResource& resource, Scene& scene, const char* label);
  ~Dialog() override;

  // -- GameObject --
  const char* instanceName() const override { return m_name.c_str(); }
  ObjectHandle ownerHandle() const override;
  bool push() override;
  bool pop(bool flag) override;
  int32_t save(DataStream& stream) override { return write(stream); }
  int32_t load(DataStream& stream) override { return read(stream); }
  bool validate() override { return true; }
  bool updateStep(const TimeFrame&, uint32_t) override { return true; }
  bool animateStep(const TimeFrame& frame, uint32_t) override { return update(frame); }
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override;

  // -- SceneDialog --
  int32_t currentPhrase() const override { return phrase; }
  ObjectHandle resolveAlias(const char* name, int32_t argument) override;
  bool lookPosition(const GameObject& model, Vector3& out) override;

  // -- ResourceReferrer --
  const char* referrerName() const override { return m_name.c_str(); }

  // Script "play": from phrase n; refused while playing.
  bool scriptPlay(int32_t n);
  // Script "stop": to the closing "#end" phrase, or the end.
  bool scriptStop();
  // Script "skip": the current phrase's skip program.
  bool scriptSkip();
  bool isPlaying() const { return phrase >= 0; }
  bool setLook(const char* alias, const char* look);
  bool scriptAlias(const char* object, const char* alias, const char* look);
  // Where the main dialog has the object look: the pose of its look
  // target's head; false without one.
  bool lookTargetFor(Matrix34& pose, const GameObject& object);

  // One animation step; false when advancing failed.
  bool update(const TimeFrame& frame);
  enum class Advance { kNormal, kSkip };
  bool playNext(Advance mode, const TimeFrame& frame);

  int32_t write(DataStream& stream);
  int32_t read(DataStream& stream);

  // Queues the event's handler with the dialog name (and the voice's folder
  // and name for the subtitle events); an empty handler is only logged.
  void fireEvent(Event event, const char* folder = nullptr, const char* name = nullptr);
  void setHandler(Event event, const char* name);
  const std::string& handler(Event event) const { return m_handlers[event]; }
  static const char* eventName(Event event);

  const std::string& label() const { return m_label; }
  const std::string& name() const { return m_name; }
  DialogResource& resource() { return m_resource; }
  Scene& scene() { return m_scene; }
  DialogPhrasePlayer& player() { return m_player; }
  // The current label of the resource's package, or null.
  const DialogLabel* currentLabel();
  // Sets the label and the name "resource.label".
  void setLabel(const char* label);

  // Finishes: the phrase ends, phrase -2, onFinished; the game view comes
  // back after a camera command.
  void finishDialog(const TimeFrame& frame);

  int32_t phrase = kNeverPlayed;
  DialogAliases aliases;
  ObjectHandle speaker;
  ObjectHandle previousSpeaker;
  // A number that no other dialog of this run has had; scripts hold a
  // dialog by it.
  uint32_t identity() const { return m_identity; }

 private:
  DialogResource& m_resource;
  Scene& m_scene;
  DialogPhrasePlayer m_player;
  std::string m_label;
  std::string m_name;
  std::string m_handlers[kEventCount];
  uint32_t m_identity;
};

// The live dialog of that identity, or null once it is deleted.
Dialog* findLiveDialog(uint32_t identity);
