// Script class "Object". A script object holds its model's handle and
// resolves it at every call: a call on a model that is gone logs an error
// and answers false, 0 or an empty value.
#include "objects/model_script.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/game_time.h"
#include "core/log.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_settings.h"
#include "objects/model_text.h"
#include "objects/path_grid_service.h"
#include "objects/sprite.h"
#include "objects/sprite_services.h"
#include "script/lua_binding.h"

namespace {

// Element flag bit 9: the element is drawn highlighted.
constexpr uint32_t kElementHighlight = 1u << 9;

// The value behind the script class. Most functions below follow one path: resolve the model under
// the script call's name, check the index or look up the name, then hand the work to the model, an
// element or the scene. Nothing about the model is cached between calls, so a script may keep an
// Object for as long as it likes. registerModelScript binds the functions, and
// pushModelScriptObject creates the values that scripts receive.
struct ModelScriptObject {
  ObjectHandle handle;

  // The model, or null with "<call>: Object deleted" logged.
  Model* model(const char* call) const {
    // A null handle is not resolved at all. The dynamic_cast also turns away a live object that is
    // not a Model, and that case logs the same "Object deleted" message.
    Model* model = handle.isNull() ? nullptr : dynamic_cast<Model*>(handle.get());
    if (!model) logError("Object script call [%s]: Object deleted", call);
    return model;
  }
};

std::string lowerCut(const char* text) {
  std::string result = cut(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold for non-ASCII letters.
  for (char& c : result) c = char(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Does not resolve the handle, so it still answers, without a log entry, after the model is gone.
const char* classOf(const ModelScriptObject&) { return "Object"; }

void hide(const ModelScriptObject& object, float fade) {
  if (Model* model = object.model("hide")) model->setShown(false, fade);
}

void show(const ModelScriptObject& object, float fade) {
  if (Model* model = object.model("show")) model->setShown(true, fade);
}

// The sprite of the model's scene for hide_sprite / show_sprite; null,
// logged, when there is none.
Sprite* sceneSprite(Model& model, const char* name, bool hide) {
  ModelScene* scene = model.owner();
  // A model without a scene ends in the same "Sprite NOT found" message as a wrong sprite name.
  Sprite* sprite = scene ? scene->findSprite(name) : nullptr;
  if (!sprite) {
    logError(hide ? "Can't hide object [%s] for sprite [%s]: Sprite NOT found"
                  : "Can't show object [%s] for sprite [%s]: Sprite NOT found",
             model.instanceName(), name);
  }
  return sprite;
}

bool hideSprite(const ModelScriptObject& object, const char* name) {
  Model* model = object.model("hide_sprite");
  if (!model) return false;
  const char* text = textOf(name);
  Sprite* sprite = sceneSprite(*model, text, true);
  if (!sprite) return false;
  Sprite::setListed(sprite->hiddenObjects, model->handle(), false);
  logInfo("Script call: Hide object [%s] for sprite [%s]", model->instanceName(), text);
  return true;
}

bool showSprite(const ModelScriptObject& object, const char* name) {
  Model* model = object.model("show_sprite");
  if (!model) return false;
  const char* text = textOf(name);
  Sprite* sprite = sceneSprite(*model, text, false);
  if (!sprite) return false;
  // The result of setListed decides only whether the call is logged. The script gets true as soon
  // as the sprite is found, as it does from hide_sprite, which logs each time.
  if (Sprite::setListed(sprite->hiddenObjects, model->handle(), true)) {
    logInfo("Script call: Show object [%s] for sprite [%s]", model->instanceName(), text);
  }
  return true;
}

// The bit is kept on the elements, not on the model, so the call has no effect on a model that has
// no elements.
void highlight(const ModelScriptObject& object, bool on) {
  Model* model = object.model("highlight");
  if (!model) return;
  for (auto& element : model->elements) {
    if (!element) continue;
    if (on) {
      element->flags |= kElementHighlight;
    } else {
      element->flags &= ~kElementHighlight;
    }
  }
}

// Shared body of element_show and element_hide; `shown` selects the call name, the messages and
// the state passed on. Once the element is found, the answer is that of setModelElementShown.
bool changeElement(const ModelScriptObject& object, const char* name, bool shown) {
  Model* model = object.model(shown ? "element_show" : "element_hide");
  if (!model) return false;
  const char* text = textOf(name);
  const int32_t index = findModelElement(*model, text);
  if (index < 0) {
    return logError(shown ? "ELEMENT_SHOW: Can't find element with name [%s] in model [%s]"
                          : "ELEMENT_HIDE: Can't find element with name [%s] in model [%s]",
                    text, model->instanceName());
  }
  logInfo("Script call: %s element [%s] for model [%s]", shown ? "Show" : "Hide", text,
          model->instanceName());
  return setModelElementShown(*model, index, shown);
}
// The unnamed float is part of the script signature but has no effect here or in elementShow:
// neither passes it on.
bool elementHide(const ModelScriptObject& object, const char* name, float) {
  return changeElement(object, name, false);
}
bool elementShow(const ModelScriptObject& object, const char* name, float) {
  return changeElement(object, name, true);
}

// False can mean hidden or not found; only the second is logged.
bool elementVisible(const ModelScriptObject& object, const char* name) {
  Model* model = object.model("element_visible");
  if (!model) return false;
  const char* text = textOf(name);
  const int32_t index = findModelElement(*model, text);
  // The index comes from a lookup by name, so it is checked against the live elements, null
  // entries included, before it is used.
  if (index < 0 || index >= int32_t(model->elements.size()) || !model->elements[size_t(index)]) {
    return logError("ELEMENT_VISIBLE: Can't find element with name [%s] in model [%s]", text,
                    model->instanceName());
  }
  return model->elements[size_t(index)]->shown();
}

// Null until setControllerScriptPusher is called. The function must leave exactly one value on top
// of the Lua stack, because control() reads and removes one.
ControllerScriptPusher g_controllerPusher = nullptr;

// Nil for a model without a controller or while the controllers' script
// class is not registered.
luabind::object control(lua_State* state, const ModelScriptObject& object) {
  Model* model = object.model("control");
  if (!model || !model->controller() || !g_controllerPusher) return luabind::object();
  g_controllerPusher(state, *model);
  // The luabind object takes its own reference to the value, so the stack slot can be popped at
  // once and the stack is left as it was found.
  luabind::object result(luabind::from_stack(state, -1));
  lua_pop(state, 1);
  return result;
}

bool addControl(const ModelScriptObject& object, const char* kind) {
  Model* model = object.model("add_control");
  if (!model) return false;
  const char* text = textOf(kind);
  // A name's position here is used as the controller type: "boat" gives 2. The order must
  // therefore match ModelControllerType.
  static const char* const kNames[] = {"none", "character", "boat", "position"};
  const std::string wanted = lowerCut(text);
  int32_t type = -1;
  for (int32_t i = 0; i < 4; ++i) {
    if (wanted == kNames[i]) type = i;
  }
  if (type < 0) {
    // Empty text skips this message and gets only the "Unsupported controller type" one.
    if (*text) logError("Invalid ModelControllerType map name [%s]", text);
    return logError("Unsupported controller type [%s] for object [%s]", text,
                    model->instanceName());
  }
  // "none" takes the controller away and answers true whether or not there was one.
  if (type == ModelControllerType_NONE) {
    model->releaseController();
    return true;
  }
  // Without a controller of that kind the script hears of it.
  return model->createController(type);
}

// This and the next three calls differ only in the player they reach: body or face, played once
// asked or as the idle sequence. The && keeps a missing model from being used.
bool sequence(const ModelScriptObject& object, const char* text) {
  Model* model = object.model("sequence");
  return model && model->playSequence(textOf(text));
}
bool faceSequence(const ModelScriptObject& object, const char* text) {
  Model* model = object.model("face_sequence");
  return model && model->playFaceSequence(textOf(text));
}
bool sequenceIdle(const ModelScriptObject& object, const char* text) {
  Model* model = object.model("sequence_idle");
  return model && model->playIdleSequence(textOf(text));
}
bool faceSequenceIdle(const ModelScriptObject& object, const char* text) {
  Model* model = object.model("face_sequence_idle");
  return model && model->playFaceIdleSequence(textOf(text));
}

float voice(const ModelScriptObject& object, const char* track) {
  Model* model = object.model("voice");
  return model ? model->playVoice(textOf(track)) : 0.0f;
}
bool testVoice(const ModelScriptObject& object) {
  Model* model = object.model("test_voice");
  return model && model->voicePlaying();
}
void stopVoice(const ModelScriptObject& object) {
  if (Model* model = object.model("stop_voice")) model->stopVoice();
}
// Despite its script name this tells whether the model is animating.
bool testOpen(const ModelScriptObject& object) {
  Model* model = object.model("test_open");
  return model && model->isAnimating();
}

// The animation component of the model, or null.
ModelAnimation* animationOf(const ModelScriptObject& object, const char* call) {
  // Only a missing model is logged. A model without an animation component gives null silently,
  // and the callers turn that into 0 or "INVALID".
  Model* model = object.model(call);
  return model ? model->animation() : nullptr;
}
float animPeriod(const ModelScriptObject& object) {
  ModelAnimation* animation = animationOf(object, "anim_period");
  return animation ? animation->bodyPeriod() : 0.0f;
}
// The position is the blended one, while direction and speed below are those of the active
// animation. All three read the body channel, not the face.
float animPosition(const ModelScriptObject& object) {
  ModelAnimation* animation = animationOf(object, "anim_position");
  return animation ? animation->blendedPosition(ModelAnimation::kBody) : 0.0f;
}
float animDirection(const ModelScriptObject& object) {
  ModelAnimation* animation = animationOf(object, "anim_direction");
  return animation ? animation->activeDirection(ModelAnimation::kBody) : 0.0f;
}
float animSpeed(const ModelScriptObject& object) {
  ModelAnimation* animation = animationOf(object, "anim_speed");
  return animation ? animation->activeSpeed(ModelAnimation::kBody) : 0.0f;
}

// The waypoint name goes on as it came, without textOf, and so do the two names in linkObject.
bool teleport(const ModelScriptObject& object, const char* waypoint, float distance) {
  Model* model = object.model("teleport");
  return model && model->teleport(waypoint, distance);
}

// Reads the first element only, while the setter goes through the whole model. After
// set_element_texture on another element, the elements can differ from this answer.
int texture(const ModelScriptObject& object) {
  Model* model = object.model("texture");
  if (!model || model->elements.empty() || !model->elements.front()) return 0;
  return model->elements.front()->textureSet();
}
void setTexture(const ModelScriptObject& object, int set) {
  if (Model* model = object.model("texture")) model->selectTextureSet(set);
}

// The name is lower-cased for the lookup, which the show and hide calls do not do; the error
// message keeps the script's spelling.
bool setElementTexture(const ModelScriptObject& object, const char* name, int set) {
  Model* model = object.model("set_element_texture");
  if (!model) return false;
  const char* text = textOf(name);
  const int32_t index = findModelElement(*model, lowerCut(text).c_str());
  if (index < 0 || index >= int32_t(model->elements.size()) || !model->elements[size_t(index)]) {
    return logError("Can't find element with name [%s] in model [%s]", text,
                    model->instanceName());
  }
  ModelElement& element = *model->elements[size_t(index)];
  // Only the low byte of `set` is compared: 258 & 0xFF is 2, so an element already on set 2 is
  // left alone.
  if (element.textureSet() != (set & 0xFF)) {
    // An element in drawing is popped before its set changes and pushed again afterwards. One that
    // is hidden or not pushed just stores the set.
    if (element.pushed() && element.shown()) {
      element.pop(false);
      element.setTextureSet(set);
      element.push();
    } else {
      element.setTextureSet(set);
    }
  }
  // Runs even when the set was already the right one.
  model->refreshLighting();
  return true;
}

bool unlinkObject(const ModelScriptObject& object) {
  Model* model = object.model("unlink");
  return model && model->unlink();
}

bool linkObject(const ModelScriptObject& object, const char* parentName, const char* bone) {
  Model* model = object.model("link_object");
  return model && model->linkObject(parentName, bone);
}

float lookDistance(const ModelScriptObject& object) {
  Model* model = object.model("look_distance");
  return model ? model->lookDistance : 0.0f;
}
// Stored without a range check, like walk_distance; both values are written to the saved game with
// the model.
void setLookDistance(const ModelScriptObject& object, float value) {
  if (Model* model = object.model("look_distance")) model->lookDistance = value;
}
float walkDistance(const ModelScriptObject& object) {
  Model* model = object.model("walk_distance");
  return model ? model->walkDistance : 0.0f;
}
void setWalkDistance(const ModelScriptObject& object, float value) {
  if (Model* model = object.model("walk_distance")) model->walkDistance = value;
}

int actionCount(const ModelScriptObject& object) {
  Model* model = object.model("action_count");
  return model ? int(model->actionPoints.entries.size()) : 0;
}

// A missing model and a bad index give the same text, so a script can tell them apart only by the
// log.
std::string actionName(const ModelScriptObject& object, int index) {
  Model* model = object.model("action_name");
  if (!model) return "INVALID INDEX";
  const auto& entries = model->actionPoints.entries;
  if (index < 0 || index >= int(entries.size())) return "INVALID INDEX";
  return entries[size_t(index)].name;
}

// A miss returns the negative value that find gave, after a script error. Scripts should test for
// less than 0.
int actionIndex(const ModelScriptObject& object, const char* name) {
  Model* model = object.model("action_index");
  if (!model) return -1;
  const std::string wanted = cut(name);
  const int32_t found = model->actionPoints.find(wanted.c_str());
  if (found >= 0) return found;
  logScriptError("Can't find model [%s] actions with name [%s]", model->instanceName(),
                 wanted.c_str());
  return found;
}

// The model data of kind 0, or null when it is not loaded.
ZelkModelDefault* defaultData(Model& model) {
  ZelkModelDefault* data = model.data();
  return data && data->modelKind() == ZelkModelKind_Default ? data : nullptr;
}

// Counts the elements of the model data, not the live ones, so it bounds the indexes for
// element_name. It is 0 while the data is not loaded.
int elementCount(const ModelScriptObject& object) {
  Model* model = object.model("element_count");
  ZelkModelDefault* data = model ? defaultData(*model) : nullptr;
  return data ? int(data->elements.size()) : 0;
}

// The element data at a checked index, or null.
const ModelElementData* elementData(ZelkModelDefault& data, int index) {
  // An entry within range may itself be null, so callers test the returned pointer and not just
  // the index.
  if (index < 0 || index >= int(data.elements.size())) return nullptr;
  return data.elements[size_t(index)].get();
}

std::string elementName(const ModelScriptObject& object, int index) {
  Model* model = object.model("element_name");
  ZelkModelDefault* data = model ? defaultData(*model) : nullptr;
  // Covers both a model that is gone and one whose data is not available; "INVALID INDEX" is kept
  // for a bad index in loaded data.
  if (!data) return "NOT LOADED";
  // Only indexes of elements are read; any other answers as invalid.
  const ModelElementData* element = elementData(*data, index);
  return element ? element->name : "INVALID INDEX";
}

// The live element at a checked index, or null.
ModelElement* liveElement(Model& model, int index) {
  // Checked separately from elementData because this is the model's own list, which can be shorter
  // than the list in the data.
  if (index < 0 || index >= int(model.elements.size())) return nullptr;
  return model.elements[size_t(index)].get();
}

// Takes the geometry from the model data but the detail level from the live element, so the answer
// changes as the model changes its level.
int elementTriangles(const ModelScriptObject& object, int index) {
  Model* model = object.model("element_triangles");
  ZelkModelDefault* data = model ? defaultData(*model) : nullptr;
  const ModelElementData* element = data ? elementData(*data, index) : nullptr;
  if (!element) return 0;
  const ModelElement* live = liveElement(*model, index);
  // Without a live element, or with a level outside the table, level 0 is used, because the value
  // indexes `meshes` directly.
  int32_t lod = live ? live->currentLod : 0;
  if (lod < 0 || lod >= ModelElement::kLods) lod = 0;
  uint64_t indices = 0;
  for (const auto& part : element->meshes[lod].parts) {
    if (part) indices += part->range.indexCount;
  }
  // Three indexes make one triangle: parts of 300 and 150 indexes give 450 / 3 = 150. Null parts
  // add nothing.
  return int(indices / 3);
}

// The answer is the part count of the live element's current level, with no check whether two
// parts use the same material.
int elementMaterials(const ModelScriptObject& object, int index) {
  Model* model = object.model("element_materials");
  ModelElement* element = model ? liveElement(*model, index) : nullptr;
  return element ? element->current().partCount() : 0;
}

std::string currentLightset(const ModelScriptObject& object) {
  Model* model = object.model("current_lightset");
  return model ? model->currentLightSet() : "";
}

int animationCount(const ModelScriptObject& object) {
  ModelAnimation* animation = animationOf(object, "animation_count");
  return animation ? animation->animationCount() : 0;
}

// No animation, an index out of range and an animation without a name all answer "INVALID".
std::string animationName(const ModelScriptObject& object, int index) {
  ModelAnimation* animation = animationOf(object, "animation_name");
  if (!animation || index < 0 || index >= animation->animationCount()) return "INVALID";
  const char* name = animation->animationName(index);
  return name ? name : "INVALID";
}

std::string objectName(const ModelScriptObject& object) {
  Model* model = object.model("object_name");
  return model ? model->instanceName() : "";
}

// The name of the resource, shared by all models made from it, whereas object_name gives the name
// of this one instance.
std::string modelName(const ModelScriptObject& object) {
  Model* model = object.model("model_name");
  return model ? model->resourceName() : "";
}

bool isOnPathGrid(const ModelScriptObject& object) {
  Model* model = object.model("isOnPathGrid");
  if (!model) return false;
  ModelScene* scene = model->owner();
  // A scene called "yard" looks for "grid_yard"; a model without a scene looks for "grid_".
  const std::string gridName = std::string("grid_") + (scene ? textOf(scene->name()) : "");
  PathGridCells* grid = findPathGrid(gridName.c_str());
  if (!grid) return logError("Can't find grid [%s]", gridName.c_str());
  Vector3 raised = model->worldTransform().t;
  // The search point lies half a unit above the model's origin, so an origin slightly below the
  // cell centre still counts.
  raised.y += 0.5f;
  const int32_t cell = grid->findCellAt(raised, true, -1.0f);
  Vector3 centre;
  // Cell 0 means that no cell was found.
  if (cell == 0 || !grid->cellPosition(cell, centre)) return false;
  const float above = raised.y - centre.y;
  // With the raise of 0.5, the origin may lie from 0.5 below the centre to just under 1.5 above
  // it. An origin at 3.0 is raised to 3.5: over a centre at 3.2 the difference is 0.3 and the
  // answer true, over one at 1.4 it is 2.1 and false.
  return above >= 0.0f && above < 2.0f;
}

bool isInCameraArea(const ModelScriptObject& object) {
  Model* model = object.model("isInCameraArea");
  ModelScene* scene = model ? model->owner() : nullptr;
  SceneCameraView* camera = scene ? scene->currentCamera() : nullptr;
  // A missing model leads to a null scene and so to a null camera; past this test `model` is not
  // null.
  if (!camera) return false;
  Matrix34 world(1.0f);
  model->getWorldTransform(world);
  TimeFrame frame;
  // Without a game clock the frame keeps its default state and the area is still evaluated.
  if (g_gameTime) frame.capture(*g_gameTime);
  return camera->evaluateArea(world, frame);
}

// The five ranges of an action point: the field and the index of its
// default in the action settings.
template <float ModelActionPoint::*Field, int Default>
float getRange(const ModelScriptObject& object, int index) {
  // All five ranges log under this one name, so the log does not show which getter the script
  // used.
  Model* model = object.model("get_action_range");
  const float fallback = modelActionSettings().ranges[Default];
  if (!model) return fallback;
  auto& entries = model->actionPoints.entries;
  // An index out of range answers with the settings' default without a log entry, so a script
  // cannot tell it from a stored value that equals the default.
  if (index < 0 || index >= int(entries.size())) return fallback;
  return entries[size_t(index)].*Field;
}

// Writes only to an action point that exists: a bad index is dropped silently and the value is not
// range-checked. Default is unused here and only keeps the parameters parallel to getRange.
template <float ModelActionPoint::*Field, int Default>
void setRange(const ModelScriptObject& object, int index, float value) {
  Model* model = object.model("set_action_range");
  if (!model) return;
  auto& entries = model->actionPoints.entries;
  if (index < 0 || index >= int(entries.size())) return;
  entries[size_t(index)].*Field = value;
}

// Serves the properties that take no index. On a model without action points reading gives the
// default, and writing through setFirstRange changes nothing.
template <float ModelActionPoint::*Field, int Default>
float getFirstRange(const ModelScriptObject& object) {
  return getRange<Field, Default>(object, 0);
}

template <float ModelActionPoint::*Field, int Default>
void setFirstRange(const ModelScriptObject& object, float value) {
  setRange<Field, Default>(object, 0, value);
}

// Valid means that the action point is enabled and that a screen outline can be made for it; the
// outline itself is thrown away.
bool actionValid(const ModelScriptObject& object, int index) {
  Model* model = object.model("action_valid");
  if (!model) return false;
  const auto& entries = model->actionPoints.entries;
  if (index < 0 || index >= int(entries.size())) return false;
  if (!entries[size_t(index)].enabled()) return false;
  ActionOutline outline;
  return model->actionPoints.screenOutline(index, outline);
}

// The form without an index stands for the first action point. As the name is overloaded, the
// registration needs a cast to pick each form.
bool actionValid(const ModelScriptObject& object) { return actionValid(object, 0); }

}  // namespace

// Must run on a Lua state before pushModelScriptObject is used with it, since luabind converts
// only registered classes. A range's getter and setter must name the same field and index; the 2D
// pair is easy to swap, with the minimum at 2 and the maximum at 3.
void registerModelScript(lua_State* state) {
  using namespace luabind;
  using P = ModelActionPoint;
  // Indexes of the action settings' ranges: max 3d, min 3d, min 2d,
  // max 2d, min size 2d.
  module(state)[class_<ModelScriptObject>("Object")
                    .def("classof", &classOf)
                    .def("hide", &hide)
                    .def("show", &show)
                    .def("hide_sprite", &hideSprite)
                    .def("show_sprite", &showSprite)
                    .def("highlight", &highlight)
                    .def("element_hide", &elementHide)
                    .def("element_show", &elementShow)
                    .def("element_visible", &elementVisible)
                    .def("control", &control)
                    .def("add_control", &addControl)
                    .def("sequence", &sequence)
                    .def("face_sequence", &faceSequence)
                    .def("sequence_idle", &sequenceIdle)
                    .def("face_sequence_idle", &faceSequenceIdle)
                    .def("voice", &voice)
                    .def("test_voice", &testVoice)
                    .def("stop_voice", &stopVoice)
                    .def("test_open", &testOpen)
                    .def("anim_period", &animPeriod)
                    .def("anim_position", &animPosition)
                    .def("anim_direction", &animDirection)
                    .def("anim_speed", &animSpeed)
                    .def("teleport", &teleport)
                    .property("texture", &texture, &setTexture)
                    .def("set_element_texture", &setElementTexture)
                    .def("unlink", &unlinkObject)
                    .def("link_object", &linkObject)
                    .property("look_distance", &lookDistance, &setLookDistance)
                    .property("walk_distance", &walkDistance, &setWalkDistance)
                    .def("action_count", &actionCount)
                    .def("action_name", &actionName)
                    .def("action_index", &actionIndex)
                    .def("element_count", &elementCount)
                    .def("element_name", &elementName)
                    .def("element_triangles", &elementTriangles)
                    .def("element_materials", &elementMaterials)
                    .def("current_lightset", &currentLightset)
                    .def("animation_count", &animationCount)
                    .def("animation_name", &animationName)
                    .def("object_name", &objectName)
                    .def("model_name", &modelName)
                    .def("isOnPathGrid", &isOnPathGrid)
                    .def("isInCameraArea", &isInCameraArea)
                    .def("get_action_distance", &getRange<&P::maxRange3d, 0>)
                    .def("set_action_distance", &setRange<&P::maxRange3d, 0>)
                    .def("get_action_min_distance", &getRange<&P::minRange3d, 1>)
                    .def("set_action_min_distance", &setRange<&P::minRange3d, 1>)
                    .def("get_action_distance2D", &getRange<&P::maxRange2d, 3>)
                    .def("set_action_distance2D", &setRange<&P::maxRange2d, 3>)
                    .def("get_action_min_distance2D", &getRange<&P::minRange2d, 2>)
                    .def("set_action_min_distance2D", &setRange<&P::minRange2d, 2>)
                    .def("get_action_size2D", &getRange<&P::minSize2d, 4>)
                    .def("set_action_size2D", &setRange<&P::minSize2d, 4>)
                    .property("action_distance", &getFirstRange<&P::maxRange3d, 0>,
                              &setFirstRange<&P::maxRange3d, 0>)
                    .property("action_min_distance", &getFirstRange<&P::minRange3d, 1>,
                              &setFirstRange<&P::minRange3d, 1>)
                    .property("action_distance2D", &getFirstRange<&P::maxRange2d, 3>,
                              &setFirstRange<&P::maxRange2d, 3>)
                    .property("action_min_distance2D", &getFirstRange<&P::minRange2d, 2>,
                              &setFirstRange<&P::minRange2d, 2>)
                    .property("action_size2D", &getFirstRange<&P::minSize2d, 4>,
                              &setFirstRange<&P::minSize2d, 4>)
                    // The two forms of "action_valid", each named by its type.
                    .def("action_valid", static_cast<bool (*)(const ModelScriptObject&)>(
                                             &actionValid))
                    .def("action_valid", static_cast<bool (*)(const ModelScriptObject&, int)>(
                                             &actionValid))];
}

// One pointer serves all Lua states; setting null makes control() answer nil again.
void setControllerScriptPusher(ControllerScriptPusher pusher) { g_controllerPusher = pusher; }

// Leaves exactly one value on the stack, nil for a null model. Each call wraps the model in a new
// Object, so two pushes of one model give two separate script values that reach the same model.
void pushModelScriptObject(lua_State* state, Model* model) {
  if (!model) {
    lua_pushnil(state);
    return;
  }
  luabind::object(state, ModelScriptObject{ObjectHandle(model)}).push(state);
}
