// Script classes "DialogDataManager" and "Dialog". A script keeps a dialog
// by its identity, looked up at every call, so a dialog deleted while a
// script holds it is a quiet miss instead of freed memory.
#include "logic/dialog_script_classes.h"

#include <string>

#include "core/log.h"
#include "files/file_database.h"
#include "logic/dialog.h"
#include "logic/dialog_data_manager.h"
#include "script/lua_binding.h"
#include "world/scene.h"

namespace {

// Holds no data: each method works from the global managers or the current scene as they stand at
// the moment of the call.
struct ScriptDialogDataManager {};

// Carries only a number, so copies held by scripts refer to the same dialog and none of them owns
// it.
struct DialogScriptObject {
  uint32_t identity = 0;

  Dialog* dialog() const { return findLiveDialog(identity); }
};

const char* const kDialogFileExtension = ".dlg";

const char* dialogFileGroup() { return g_dialogData ? g_dialogData->group() : ""; }

// dynamic_cast gives null for a null pointer too, so one test covers both a dialog that was not
// found and a scene dialog of another type. Either way the script gets an empty object.
luabind::object dialogScriptValue(lua_State* state, SceneDialog* scene) {
  Dialog* dialog = dynamic_cast<Dialog*>(scene);
  if (!dialog) return luabind::object();
  return luabind::object(state, DialogScriptObject{dialog->identity()});
}

// -- "DialogDataManager" --

const char* dlgClassOf(const ScriptDialogDataManager&) { return "DialogDataManager"; }

int32_t dlgObjCount(const ScriptDialogDataManager&) {
  const Scene* scene = currentScene();
  return scene ? scene->dialogs().dialogCount() : 0;
}

// Script indices count from 1 and the scene's from 0, so index 1 asks for position 0. Only the
// lower bound is checked here; a large index goes on to dialogNameAt. Failures come back as text
// in place of a name.
std::string dlgObjName(const ScriptDialogDataManager&, int32_t index) {
  const Scene* scene = currentScene();
  if (!scene) return "NULL SCENE PTR";
  return index < 1 ? std::string("INVALID DIALOG INDEX") : scene->dialogs().dialogNameAt(index - 1);
}

int32_t dlgCount(const ScriptDialogDataManager&) {
  return g_fileDatabase ? g_fileDatabase->countFiles(kDialogFileExtension, dialogFileGroup()) : 0;
}

// The range check also guards the database pointer: without a database dlgCount gives 0, so every
// index is refused before g_fileDatabase is used below.
std::string dlgName(const ScriptDialogDataManager& manager, int32_t index) {
  if (index < 1 || index > dlgCount(manager)) {
    logScriptError("Can't get dialog name by invalid index");
    return "INVALID DIALOG INDEX";
  }
  // Must use the same extension and group as dlgCount, or the checked range would not match the
  // positions counted here. An id of 0 is taken as no file.
  const uint32_t id = g_fileDatabase->fileIdAt(kDialogFileExtension, index - 1, dialogFileGroup());
  const char* name = id ? g_fileDatabase->fileName(id) : nullptr;
  return name ? name : "INVALID DLG FILE";
}

// Goes through findOrCreate, so merely asking about a dialog can create its resource. Null stands
// for a missing manager, a missing resource or a package that is not available.
DialogPackage* dlgPackage(const char* dialog) {
  DialogResource* resource = g_dialogData ? g_dialogData->findOrCreate(dialog) : nullptr;
  return resource ? resource->package() : nullptr;
}

int32_t dlgLabelCount(const ScriptDialogDataManager&, const char* dialog) {
  // A null name is replaced before use because it is also printed with %s in the error line.
  const char* name = dialog ? dialog : "";
  const DialogPackage* package = dlgPackage(name);
  if (!package) {
    logScriptError("Can't get label count for dialog [%s]: Dialog data can't be read", name);
    return 0;
  }
  return int32_t(package->labels.size());
}

// The two failures differ for the script: an unavailable package gives an empty object, a bad
// index gives a text. Luabind supplies the lua_State argument itself, so scripts pass only the
// dialog name and the index.
luabind::object dlgLabelName(lua_State* state, const ScriptDialogDataManager&, const char* dialog,
                             int32_t index) {
  const char* name = dialog ? dialog : "";
  const DialogPackage* package = dlgPackage(name);
  if (!package) {
    logScriptError("Can't get label name for dialog [%s]: Dialog data can't be read", name);
    return luabind::object();
  }
  // With three labels, indices 1 to 3 pass and 3 reads element 2; 0 and 4 are refused. An empty
  // package refuses every index.
  if (index < 1 || index > int32_t(package->labels.size())) {
    logScriptError("Invalid dialog [%s] label [%i] index", name, int(index));
    return luabind::object(state, std::string("INVALID LABEL INDEX"));
  }
  return luabind::object(state, package->labels[size_t(index - 1)].id);
}

// A missing manager or an unknown label gives 0, the same answer as a label without phrases, and
// nothing is logged here.
int32_t dlgPhraseCount(const ScriptDialogDataManager&, const char* fullName) {
  const DialogLabel* label = g_dialogData ? g_dialogData->findLabelByFullName(fullName) : nullptr;
  return label ? int32_t(label->phrases.size()) : 0;
}

// Shared by createMain and create, which differ only in the `main` flag. Without a current scene
// nothing is created and the result is an empty object.
luabind::object dlgCreateIn(lua_State* state, const char* fullName, bool main) {
  Scene* scene = currentScene();
  if (!scene) return luabind::object();
  return dialogScriptValue(state, scene->dialogs().createDialog(fullName ? fullName : "", main));
}

luabind::object dlgCreateMain(lua_State* state, const ScriptDialogDataManager&,
                              const char* fullName) {
  return dlgCreateIn(state, fullName, true);
}

luabind::object dlgCreate(lua_State* state, const ScriptDialogDataManager&, const char* fullName) {
  return dlgCreateIn(state, fullName, false);
}

bool dlgDelete(const ScriptDialogDataManager&, const char* name) {
  Scene* scene = currentScene();
  return scene && scene->dialogs().deleteDialog(name ? name : "");
}

// An absent dialog, or an absent scene, is logged and gives an empty object. A script that only
// wants to know whether the name exists should call test, which logs nothing here.
luabind::object dlgGet(lua_State* state, const ScriptDialogDataManager&, const char* name) {
  const char* text = name ? name : "";
  Scene* scene = currentScene();
  SceneDialog* dialog = scene ? scene->dialogs().findDialog(text) : nullptr;
  if (!dialog) logError("Can't find game dialog with name [%s]", text);
  return dialogScriptValue(state, dialog);
}

bool dlgTest(const ScriptDialogDataManager&, const char* name) {
  const Scene* scene = currentScene();
  return scene && scene->dialogs().findDialog(name ? name : "");
}

// -- "Dialog" --

Dialog* dialogOrReport(const DialogScriptObject& object) {
  // Methods and property setters come through here, so using a deleted dialog leaves a line in the
  // log. Property getters call dialog() directly instead and answer with a default, silently.
  Dialog* dialog = object.dialog();
  if (!dialog) logScriptError("Try to use null dialog object");
  return dialog;
}

const char* dialogClassOf(const DialogScriptObject&) { return "Dialog"; }

int32_t dialogPhrase(const DialogScriptObject& object) {
  const Dialog* dialog = object.dialog();
  // A deleted dialog reads as kNeverPlayed, so the script can't tell the two apart by this value.
  return dialog ? dialog->phrase : Dialog::kNeverPlayed;
}

bool dialogPlay(const DialogScriptObject& object, int32_t n) {
  Dialog* dialog = dialogOrReport(object);
  // The && stops at a null dialog, so false means either a deleted dialog or a refused call; only
  // the first is logged here. The methods below follow the same pattern.
  return dialog && dialog->scriptPlay(n);
}

bool dialogStop(const DialogScriptObject& object) {
  Dialog* dialog = dialogOrReport(object);
  return dialog && dialog->scriptStop();
}

bool dialogSkip(const DialogScriptObject& object) {
  Dialog* dialog = dialogOrReport(object);
  return dialog && dialog->scriptSkip();
}

bool dialogIsPlay(const DialogScriptObject& object) {
  const Dialog* dialog = dialogOrReport(object);
  return dialog && dialog->isPlaying();
}

bool dialogAlias(const DialogScriptObject& object, const char* target, const char* alias,
                 const char* look) {
  Dialog* dialog = dialogOrReport(object);
  return dialog && dialog->scriptAlias(target, alias, look);
}

bool dialogAim(const DialogScriptObject& object, const char* alias, const char* look) {
  Dialog* dialog = dialogOrReport(object);
  return dialog && dialog->setLook(alias, look);
}

bool dialogDontRestoreCamera(const DialogScriptObject& object) {
  const Dialog* dialog = object.dialog();
  return dialog && (dialog->flags & Dialog::kDontRestoreCamera) != 0;
}

// Changes one bit and leaves the rest of the flags word alone, since it also holds marks such as
// kPushed. The word is written to saved games, so the setting is restored with the dialog.
void dialogSetDontRestoreCamera(const DialogScriptObject& object, bool on) {
  Dialog* dialog = dialogOrReport(object);
  if (!dialog) return;
  if (on) {
    dialog->flags |= Dialog::kDontRestoreCamera;
  } else {
    dialog->flags &= ~Dialog::kDontRestoreCamera;
  }
}

// One getter and setter pair per event.
template <Dialog::Event E>
std::string dialogHandler(const DialogScriptObject& object) {
  // The event is a template argument because each property needs a plain function of its own to
  // bind. A deleted dialog gives an empty string.
  const Dialog* dialog = object.dialog();
  return dialog ? dialog->handler(E) : std::string();
}

template <Dialog::Event E>
void dialogSetHandler(const DialogScriptObject& object, const char* name) {
  // Unlike the getter, assigning to a deleted dialog is logged, and the name is dropped.
  if (Dialog* dialog = dialogOrReport(object)) dialog->setHandler(E, name);
}

}  // namespace

void registerDialogDataManagerScriptClass(lua_State* state) {
  using namespace luabind;
  module(state)[class_<ScriptDialogDataManager>("DialogDataManager")
                    .def("classof", &dlgClassOf)
                    .def("obj_count", &dlgObjCount)
                    .def("obj_name", &dlgObjName)
                    .def("count", &dlgCount)
                    .def("name", &dlgName)
                    .def("label_count", &dlgLabelCount)
                    .def("label_name", &dlgLabelName)
                    .def("phrase_count", &dlgPhraseCount)
                    .def("createMain", &dlgCreateMain)
                    .def("create", &dlgCreate)
                    .def("delete", &dlgDelete)
                    .def("get", &dlgGet)
                    .def("test", &dlgTest)];
  // The class must be registered before this line, because luabind can only convert an instance of
  // a type it already knows.
  globals(state)["dlg"] = ScriptDialogDataManager();
}

// Must run before a script receives a dialog, since dialogScriptValue wraps a DialogScriptObject.
// "phrase" has no setter, so scripts can read it but not assign it.
void registerDialogScriptClass(lua_State* state) {
  using namespace luabind;
  using D = Dialog;
  module(state)[class_<DialogScriptObject>("Dialog")
                    .def("classof", &dialogClassOf)
                    .property("phrase", &dialogPhrase)
                    .def("play", &dialogPlay)
                    .def("stop", &dialogStop)
                    .def("skip", &dialogSkip)
                    .def("isPlay", &dialogIsPlay)
                    .def("alias", &dialogAlias)
                    .def("aim", &dialogAim)
                    .property("onStarted", &dialogHandler<D::kOnStarted>,
                              &dialogSetHandler<D::kOnStarted>)
                    .property("onFinished", &dialogHandler<D::kOnFinished>,
                              &dialogSetHandler<D::kOnFinished>)
                    .property("onPhraseStarted", &dialogHandler<D::kOnPhraseStarted>,
                              &dialogSetHandler<D::kOnPhraseStarted>)
                    .property("onPhraseFinished", &dialogHandler<D::kOnPhraseFinished>,
                              &dialogSetHandler<D::kOnPhraseFinished>)
                    .property("onSubtitleStarted", &dialogHandler<D::kOnSubtitleStarted>,
                              &dialogSetHandler<D::kOnSubtitleStarted>)
                    .property("onSubtitleFinished", &dialogHandler<D::kOnSubtitleFinished>,
                              &dialogSetHandler<D::kOnSubtitleFinished>)
                    .property("dont_restore_camera", &dialogDontRestoreCamera,
                              &dialogSetDontRestoreCamera)];
}
