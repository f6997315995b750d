// The dialog object: its alias table, the playing of its label phrase by
// phrase, its events and its saved record.
#include "logic/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "core/log.h"
#include "logic/dialog_data_manager.h"
#include "logic/dialog_world.h"
#include "objects/model.h"
#include "script/script_call.h"
#include "world/scene.h"

namespace {

// Plays a dialog label as a run of phrases and tells scripts about it through queued handlers.
// scriptPlay only sets the phrase number; the animation step then calls update, which runs the
// phrase player and goes through playNext when the player is idle. The sign of the phrase number
// is the shared state: zero or more means playing, negative means stopped or finished. kClosing
// marks the closing phrase or a skip program and makes stop and skip refuse. Live dialogs are also
// registered by identity in this table, filled by the constructor and emptied by the destructor,
// so a held number resolves to null after deletion.
std::unordered_map<uint32_t, Dialog*>& liveDialogs() {
  static std::unordered_map<uint32_t, Dialog*> table;
  return table;
}
// Starts at 1, so no dialog is given 0 unless the counter wraps.
uint32_t g_nextDialogIdentity = 1;

// Null counts as empty text, and the limit is in bytes, so a multi-byte character at the cut can
// be split.
std::string dialogCut(const char* text, size_t most) {
  std::string out = text ? text : "";
  if (out.size() > most) out.resize(most);
  return out;
}

// The cast matters because tolower is undefined for negative values, which a plain char holds for
// bytes above 127 where char is signed.
std::string dialogLower(const char* text, size_t most) {
  std::string out = dialogCut(text, most);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Indexed directly by Dialog::Event, so the order here must follow the enum.
const char* const kDialogEventNames[Dialog::kEventCount] = {
    "Dialog.onStarted",        "Dialog.onFinished",          "Dialog.onPhraseStarted",
    "Dialog.onPhraseFinished", "Dialog.onSubtitleStarted", "Dialog.onSubtitleFinished",
};

}  // namespace

// -- aliases --

DialogAlias DialogAliases::make(const char* object, const char* alias, bool report) {
  DialogAlias record;
  record.alias = dialogCut(alias, kDialogNameMax);
  record.object = dialogCut(object, kDialogNameMax);
  DialogWorld& world = dialogWorld();
  // Particles are tried first and silently; only a miss among the game objects as well can be
  // reported, so a particle hides an object of the same name.
  record.handle = world.findParticle(record.object.c_str());
  if (record.handle.isNull()) record.handle = world.findObject(record.object.c_str(), report);
  record.lookMode = DialogAlias::kLookAuto;
  // An unresolved name keeps the automatic look mode. Only a resolved particle, or a model whose
  // look distance is zero, starts with looking turned off.
  if (GameObject* target = record.handle.isNull() ? nullptr : record.handle.get()) {
    if (target->objectType() == GameObjectType_PARTICLE) {
      record.lookMode = DialogAlias::kLookNone;
    } else if (target->objectType() == GameObjectType_MODEL &&
               dynamic_cast<Model*>(target) && dynamic_cast<Model*>(target)->lookDistance == 0.0f) {
      record.lookMode = DialogAlias::kLookNone;
    }
  }
  return record;
}

namespace {
// Must give the same order as the sort in assign, or the binary searches in find and insert would
// miss records.
bool aliasLess(const DialogAlias& record, const std::string& name) {
  return std::strcmp(record.alias.c_str(), name.c_str()) < 0;
}
}  // namespace

// The pointer goes into the vector, so a later insert, assign or clear can invalidate it.
DialogAlias* DialogAliases::find(const std::string& alias) {
  auto at = std::lower_bound(items.begin(), items.end(), alias, aliasLess);
  return at != items.end() && at->alias == alias ? &*at : nullptr;
}

bool DialogAliases::insert(DialogAlias record) {
  auto at = std::lower_bound(items.begin(), items.end(), record.alias, aliasLess);
  if (at != items.end() && at->alias == record.alias) return false;
  items.insert(at, std::move(record));
  return true;
}

void DialogAliases::assign(std::vector<DialogAlias> records) {
  // Stability makes "first one kept" true: records b(1), a, b(2) sort to a, b(1), b(2), and unique
  // then drops b(2).
  std::stable_sort(records.begin(), records.end(),
                   [](const DialogAlias& a, const DialogAlias& b) {
                     return std::strcmp(a.alias.c_str(), b.alias.c_str()) < 0;
                   });
  auto last = std::unique(records.begin(), records.end(),
                          [](const DialogAlias& a, const DialogAlias& b) {
                            return a.alias == b.alias;
                          });
  records.erase(last, records.end());
  items = std::move(records);
}

// The name is cut before the search because stored names are cut too; an overlong name would
// otherwise never match its own record.
ObjectHandle DialogAliases::add(const char* name, bool report) {
  const std::string key = dialogCut(name, kDialogNameMax);
  if (DialogAlias* found = find(key)) return found->handle;
  // The record is stored even when nothing was found. Later calls return the same null handle
  // without searching the world or reporting again.
  DialogAlias record = make(key.c_str(), key.c_str(), report);
  const ObjectHandle handle = record.handle;
  insert(std::move(record));
  return handle;
}

DialogAlias* DialogAliases::firstFor(ObjectHandle object) {
  for (DialogAlias& record : items) {
    if (record.handle == object) return &record;
  }
  return nullptr;
}

// -- the dialog --

Dialog::Dialog(DialogResource& resource, Scene& scene, const char* label)
    : SceneDialog(resource.holder.name()),
      m_resource(resource),
      m_scene(scene),
      m_player(*this),
      m_identity(g_nextDialogIdentity++) {
  setLabel(label);
  liveDialogs()[m_identity] = this;
}

Dialog::~Dialog() {
  // Removed first, so findLiveDialog no longer returns this dialog while the rest of it is torn
  // down.
  liveDialogs().erase(m_identity);
  // A dialog deleted while pushed must not stay in its resource's list.
  if (flags & kPushed) m_resource.popDialog(*this);
}

Dialog* findLiveDialog(uint32_t identity) {
  auto& table = liveDialogs();
  auto found = table.find(identity);
  return found == table.end() ? nullptr : found->second;
}

void Dialog::setLabel(const char* label) {
  m_label = dialogCut(label, kDialogNameMax);
  // The joined name is cut as a whole, so a long resource name can push out part or all of the
  // label, while m_label keeps its own full allowance.
  m_name = dialogCut((std::string(m_resource.holder.name()) + "." + m_label).c_str(),
                     kDialogNameMax);
}

const char* Dialog::eventName(Event event) { return kDialogEventNames[event]; }

ObjectHandle Dialog::ownerHandle() const {
  return ObjectHandle(const_cast<Scene*>(&m_scene));
}

bool Dialog::push() {
  if (flags & kPushed) return logError("Can't push dialog [%s] twice", m_name.c_str());
  return m_resource.pushDialog(*this);
}

bool Dialog::pop(bool) {
  if (!(flags & kPushed)) return logError("Can't pop dialog [%s]: push first", m_name.c_str());
  return m_resource.popDialog(*this);
}

bool Dialog::release() {
  m_player.clear();
  for (DialogAlias& record : aliases.items) record.handle.reset();
  aliases.clear();
  speaker.reset();
  previousSpeaker.reset();
  return true;
}

ObjectHandle Dialog::resolveAlias(const char* name, int32_t argument) {
  return aliases.add(name, argument != 0);
}

// Uses the first record for the object in alias order, the same one setLook writes to, so an
// object with several aliases has one effective look. Modes none and auto both give false here.
bool Dialog::lookTargetFor(Matrix34& pose, const GameObject& object) {
  const DialogAlias* record = aliases.firstFor(object.handle());
  if (!record || record->lookMode != DialogAlias::kLookTarget) return false;
  return dialogWorld().getPose(pose, record->lookTarget.c_str(), "bip01 head");
}

bool Dialog::lookPosition(const GameObject& model, Vector3& out) {
  Matrix34 pose;
  if (!lookTargetFor(pose, model)) return false;
  out = pose.t;
  return true;
}

void Dialog::setHandler(Event event, const char* name) {
  m_handlers[event] = dialogCut(name, kHandlerMax);
}

void Dialog::fireEvent(Event event, const char* folder, const char* name) {
  // Done before the handler check, so each run begins without the camera mark even when no handler
  // is set; finishDialog reads the mark at the end.
  if (event == kOnStarted) flags &= ~kCameraUsed;
  const std::string& function = m_handlers[event];
  if (function.empty()) {
    logDialog("%s (skip event)", eventName(event));
    return;
  }
  ScriptCall call;
  call.initNoArgs(function.c_str(), 0.0f);
  call.addArgument(m_name.c_str());
  if (folder) call.addArgument(folder);
  if (name) call.addArgument(name);
  dialogWorld().queueScriptEvent(call, eventName(event));
}

const DialogLabel* Dialog::currentLabel() {
  DialogPackage* package = m_resource.package();
  return package ? package->findLabel(m_label.c_str()) : nullptr;
}

// Sets the number one below the wanted phrase, because the next update's normal advance adds one:
// play(3) stores 2 and phrase 3 begins. Nothing is played until that update.
bool Dialog::scriptPlay(int32_t n) {
  if (phrase >= 0) return logScriptError("Dialog[%s]: Can't play: Stop first", m_name.c_str());
  // Phrases count from 1: a lower start would never begin and never end.
  phrase = std::max(n, 1) - 1;
  fireEvent(kOnStarted);
  return true;
}

// Ends the current phrase, then lets playNext turn kStopRequest into either the closing phrase or
// the finish. With three phrases of which the last is "#end", -100 becomes 3, and the advance
// after it reaches 4 and finishes. It also returns true when there is no closing phrase.
bool Dialog::scriptStop() {
  if (phrase < 0) return logError("Can't stop dialog: play first");
  if (flags & kClosing) return false;
  const TimeFrame frame = currentTimeFrame();
  m_player.finish(frame);
  phrase = kStopRequest;
  playNext(Advance::kSkip, frame);
  return true;
}

bool Dialog::scriptSkip() {
  if (flags & kClosing) return false;
  // An idle player has nothing to skip, which counts as success even when the dialog isn't
  // playing.
  if (m_player.idle()) return true;
  // Kept for the message, since a failing playNext runs finishDialog, which overwrites the number
  // with -2.
  const int32_t at = phrase;
  if (!playNext(Advance::kSkip, currentTimeFrame())) {
    return logScriptError("Can't skip phrase [%i] in dialog [%s]", at, m_name.c_str());
  }
  return true;
}

// The number turns negative before onFinished is queued, which also ends the loop in update.
void Dialog::finishDialog(const TimeFrame& frame) {
  m_player.finish(frame);
  phrase = kFinished;
  fireEvent(kOnFinished);
  if (flags & kCameraUsed) dialogWorld().clearCameraStack(frame);
}

// Normal mode moves to the following phrase; skip mode stays on the current number and replaces
// its program with the skip program. A missing package or label finishes the dialog, so a failure
// isn't retried at each step. Running past the last phrase is the ordinary end and returns true.
bool Dialog::playNext(Advance mode, const TimeFrame& frame) {
  if (mode == Advance::kNormal) {
    // A number at the top has nowhere to go: it is past every label's end.
    if (phrase < INT32_MAX) ++phrase;
    // Moving on ends any skip program, so stop and skip are accepted again until the closing
    // phrase sets the flag.
    flags &= ~kClosing;
  } else if (phrase == 0) {
    phrase = 1;
  }
  const char* resourceName = m_resource.holder.name();
  DialogPackage* package = m_resource.package();
  if (!package) {
    finishDialog(frame);
    return logDialogError("Can't read dialog [%s] data", resourceName);
  }
  const DialogLabel* label = package->findLabel(m_label.c_str());
  if (!label) {
    finishDialog(frame);
    return logDialogError("Can't play dialog [%s] label %s: Label not found", resourceName,
                          m_label.c_str());
  }
  const int32_t count = int32_t(label->phrases.size());
  bool closing = false;
  // An empty label is an error only for a normal advance. A stop request on one passes through
  // with closing false and finishes below.
  if (!(mode == Advance::kSkip && count == 0)) {
    if (count == 0) {
      finishDialog(frame);
      return logDialogError("Can't play dialog [%s] label %s: Label is EMPTY", resourceName,
                            m_label.c_str());
    }
    closing = label->phrases.back().id == "#end";
  }
  if (phrase == kStopRequest) {
    if (!closing) {
      finishDialog(frame);
      return false;
    }
    // Jumps to the "#end" phrase, which is the last one, so the branch for the closing phrase
    // below picks it up.
    phrase = count;
  }
  if (phrase > count) {
    finishDialog(frame);
    return true;
  }
  if (phrase < 1) phrase = 1;
  const DialogPhrase& next = label->phrases[size_t(phrase - 1)];
  // Tested before the mode, so the closing phrase runs its ordinary program even when reached by a
  // stop, and can't itself be stopped or skipped.
  if (phrase == count && closing) {
    flags |= kClosing;
    m_player.begin(next, false);
  } else if (mode == Advance::kNormal) {
    m_player.begin(next, false);
  } else {
    m_player.finish(frame);
    if (!next.skip.empty()) {
      m_player.begin(next, true);
      // The skip program can't be skipped again; the flag lasts until the next normal advance.
      flags |= kClosing;
    } else {
      // The player has already been finished, so the dialog simply goes on to the next phrase at
      // the following update.
      logDialog("Warning: Can't play skip phrase %i in dialog [%s]: Skip program NOT defined",
                phrase, m_name.c_str());
    }
  }
  return true;
}

// Loops so that phrases which end at once don't each cost a frame. The loop leaves when a phrase
// is still running or the dialog has finished.
bool Dialog::update(const TimeFrame& frame) {
  TimeFrame step = frame;
  while (phrase >= 0) {
    if (m_player.idle() && !playNext(Advance::kNormal, step)) return false;
    // playNext also returns true when it finishes the dialog, so the number has to be checked
    // before the player is updated.
    if (phrase < 0) break;
    m_player.update(step);
    if (!m_player.idle()) break;
    // The phrase ended: the next one begins in this same step.
    step.setDeltas(0.0);
  }
  return true;
}

bool Dialog::setLook(const char* alias, const char* look) {
  const char* name = alias ? alias : "";
  const ObjectHandle handle = aliases.add(name, true);
  if (handle.isNull()) {
    return logDialogError("Required object [%s] to execute LOOK dialog command", name);
  }
  GameObject* object = handle.get();
  // A handle whose object is gone passes this check; only an existing object of another kind is
  // refused.
  if (object && object->objectType() != GameObjectType_MODEL) {
    return logDialogError("Can't set look for non-model object [%s]", name);
  }
  const std::string text = dialogLower(look, kDialogNameMax);
  // Looked up by handle, not by the alias given: if "a" and "b" name one object, setting the look
  // for "b" changes the record of "a", which is the one lookTargetFor reads.
  if (DialogAlias* record = aliases.firstFor(handle)) {
    if (text == "none") {
      record->lookMode = DialogAlias::kLookNone;
    } else if (text == "auto") {
      record->lookMode = DialogAlias::kLookAuto;
    } else {
      record->lookMode = DialogAlias::kLookTarget;
      record->lookTarget = text;
    }
  }
  return true;
}

bool Dialog::scriptAlias(const char* object, const char* alias, const char* look) {
  const bool noObject = !object || !*object;
  const bool noAlias = !alias || !*alias;
  if (noObject && noAlias) return logScriptError("Alias name and object empty");
  if (noAlias) return logScriptError("Alias name empty for object [%s", object);
  if (noObject) return logScriptError("Can't create empty alias [%s]=[]", alias);
  const std::string key = dialogCut(alias, kDialogNameMax);
  // A taken alias keeps its old object and is only logged. The look below is still applied, and
  // then concerns that old object.
  if (const DialogAlias* old = aliases.find(key)) {
    logDialogError("Can't add dialog alias ([%s]->[%s]): alias already used with object [%s]",
                   key.c_str(), object, old->object.c_str());
  } else {
    aliases.insert(DialogAliases::make(object, key.c_str(), true));
  }
  return setLook(key.c_str(), look);
}
