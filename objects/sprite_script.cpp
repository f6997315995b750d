// Script class "Sprite". A script's sprite is the sprite's handle, looked up
// at every call, so a sprite deleted since answers as an empty one.
#include "objects/sprite_script.h"

#include <string>

#include "core/log.h"
#include "geometry/zelk_model_sprite.h"
#include "objects/sprite.h"
#include "objects/sprite_services.h"
#include "script/lua_binding.h"

namespace {

// A script object carries nothing but this handle, so each function below must resolve it again
// with `get()` and must not keep the pointer beyond its own call.
struct SpriteRef {
  ObjectHandle handle;

  // A failed `dynamic_cast` gives null, as does a cast of null, so one null test in the caller
  // covers the empty handle, the deleted sprite and an object of another class.
  Sprite* get() const { return handle.isNull() ? nullptr : dynamic_cast<Sprite*>(handle.get()); }
};

const char* spriteClassOf(const SpriteRef&) { return "Sprite"; }

// An empty reference is skipped silently: the script gets neither an error nor a result to test.
void setShown(const SpriteRef& ref, bool show) {
  if (Sprite* sprite = ref.get()) sprite->setShown(show);
}
void spriteHide(const SpriteRef& ref) { setShown(ref, false); }
// The number is accepted and never read: hide(2.5) acts at once, exactly like hide().
void spriteHideWith(const SpriteRef& ref, float) { setShown(ref, false); }
void spriteShow(const SpriteRef& ref) { setShown(ref, true); }
void spriteShowWith(const SpriteRef& ref, float) { setShown(ref, true); }

// Shared body of the four element calls. A missing sprite gives false without a message, an
// unknown name is logged and returns what `logError` returns, and otherwise the result is that of
// `setElementVisibleAt`.
bool changeSpriteElement(const SpriteRef& ref, const char* name, bool visible) {
  Sprite* sprite = ref.get();
  if (!sprite) return false;
  // A null name becomes an empty text, so neither the lookup nor the %s of the messages receives a
  // null pointer.
  const char* text = name ? name : "";
  const int32_t index = sprite->findElement(text);
  if (index < 0) {
    return logError(visible ? "ELEMENT_SHOW: Can't find element with name [%s] in sprite [%s]"
                            : "ELEMENT_HIDE: Can't find element with name [%s] in sprite [%s]",
                    text, sprite->instanceName());
  }
  logInfo("Script call: %s element [%s] for sprite [%s]", visible ? "Show" : "Hide", text,
          sprite->instanceName());
  return sprite->setElementVisibleAt(index, visible);
}
bool spriteElementHide(const SpriteRef& ref, const char* name) {
  return changeSpriteElement(ref, name, false);
}
bool spriteElementHideWith(const SpriteRef& ref, const char* name, float) {
  return changeSpriteElement(ref, name, false);
}
bool spriteElementShow(const SpriteRef& ref, const char* name) {
  return changeSpriteElement(ref, name, true);
}
bool spriteElementShowWith(const SpriteRef& ref, const char* name, float) {
  return changeSpriteElement(ref, name, true);
}

bool spriteElementVisible(const SpriteRef& ref, const char* name) {
  Sprite* sprite = ref.get();
  if (!sprite) return false;
  const char* text = name ? name : "";
  const int32_t index = sprite->findElement(text);
  const SpriteElementState* state = sprite->elementState(index);
  if (index < 0) {
    return logError("ELEMENT_VISIBLE: Can't find element with name [%s] in sprite [%s]", text,
                    sprite->instanceName());
  }
  // An element without a state counts as not visible.
  return state && state->visible();
}

// 0 stands for a missing sprite and for one without data as well as for a sprite with no elements;
// `spriteElementName` tells missing data apart by its "NOT LOADED".
int spriteElementCount(const SpriteRef& ref) {
  Sprite* sprite = ref.get();
  ZelkModelSprite* data = sprite ? sprite->data() : nullptr;
  return data ? data->elementCount() : 0;
}

std::string spriteElementName(const SpriteRef& ref, int index) {
  Sprite* sprite = ref.get();
  ZelkModelSprite* data = sprite ? sprite->data() : nullptr;
  if (!data) return "NOT LOADED";
  // The index goes in unchecked; the range test is left to `element()`, whose null becomes the
  // text "INVALID INDEX".
  const SpriteElementData* element = data->element(index);
  // The element array holds `count` entries and nothing past them.
  return element ? element->name : "INVALID INDEX";
}

// The hidden objects (models) or the hidden particles.
std::vector<ObjectHandle>* listOf(Sprite& sprite, bool particles) {
  // Points at the sprite's own vector, not a copy, so that `listVisible` edits it in place; the
  // pointer is good only while the sprite lives.
  return particles ? &sprite.hiddenParticles : &sprite.hiddenObjects;
}

int listCount(const SpriteRef& ref, bool particles) {
  Sprite* sprite = ref.get();
  return sprite ? int(listOf(*sprite, particles)->size()) : 0;
}
int objectCount(const SpriteRef& ref) { return listCount(ref, false); }
int particleCount(const SpriteRef& ref) { return listCount(ref, true); }

// Indexes start at 0: a list of three accepts 0 to 2, while -1 and 3 are logged and give "none". A
// missing sprite also gives "none", but without a message.
std::string listName(const SpriteRef& ref, int index, bool particles) {
  Sprite* sprite = ref.get();
  if (!sprite) return "none";
  const std::vector<ObjectHandle>& list = *listOf(*sprite, particles);
  if (index < 0 || index >= int(list.size())) {
    logScriptError(particles ? "Sprite [%s]: Invalid hide particle list index"
                             : "Sprite [%s]: Invalid hide object list index",
                   sprite->instanceName());
    return "none";
  }
  const ObjectHandle handle = list[size_t(index)];
  // An entry whose object is gone still occupies its index and is still counted by `listCount`;
  // only its name turns into "none".
  GameObject* object = handle.isNull() ? nullptr : handle.get();
  return object ? object->instanceName() : "none";
}
std::string spriteObjectName(const SpriteRef& ref, int index) {
  return listName(ref, index, false);
}
std::string particleName(const SpriteRef& ref, int index) { return listName(ref, index, true); }

bool listVisible(const SpriteRef& ref, const char* name, bool visible, bool particles) {
  Sprite* sprite = ref.get();
  if (!sprite) return false;
  const char* text = name ? name : "";
  // With `report` set the lookup writes its own message on a miss, and the script error below
  // follows it to name the sprite concerned.
  const ObjectHandle handle =
      particles ? spriteFindParticle(text, true) : spriteFindObject(text, true);
  if (handle.isNull()) {
    return logScriptError(particles ? "Sprite [%s]: cant change particle [%s] visibility"
                                    : "Sprite [%s]: cant change object [%s] visibility",
                          sprite->instanceName(), text);
  }
  Sprite::setListed(*listOf(*sprite, particles), handle, visible);
  // True means that the name was found and the edit passed on, not that the list changed.
  return true;
}
bool objectVisible(const SpriteRef& ref, const char* name, bool visible) {
  return listVisible(ref, name, visible, false);
}
bool particleVisible(const SpriteRef& ref, const char* name, bool visible) {
  return listVisible(ref, name, visible, true);
}

}  // namespace

// Must run on a Lua state before `pushSpriteScriptObject` is used there, because luabind can only
// convert classes it has registered.
void registerSpriteScript(lua_State* state) {
  using namespace luabind;
  // No constructor is registered, so scripts cannot create a Sprite and depend on being handed
  // one. Names defined twice are overloads that luabind selects by the arguments, so hide() and
  // hide(1.0) reach different functions.
  module(state)[class_<SpriteRef>("Sprite")
                    .def("classof", &spriteClassOf)
                    .def("hide", &spriteHide)
                    .def("hide", &spriteHideWith)
                    .def("show", &spriteShow)
                    .def("show", &spriteShowWith)
                    .def("element_hide", &spriteElementHide)
                    .def("element_hide", &spriteElementHideWith)
                    .def("element_show", &spriteElementShow)
                    .def("element_show", &spriteElementShowWith)
                    .def("element_visible", &spriteElementVisible)
                    .def("element_count", &spriteElementCount)
                    .def("element_name", &spriteElementName)
                    .def("object_count", &objectCount)
                    .def("object_name", &spriteObjectName)
                    .def("object_visible", &objectVisible)
                    .def("particle_count", &particleCount)
                    .def("particle_name", &particleName)
                    .def("particle_visible", &particleVisible)];
}

// Leaves exactly one value on the stack on either path, so callers can count on it without testing
// the sprite.
void pushSpriteScriptObject(lua_State* state, Sprite* sprite) {
  if (!sprite) {
    lua_pushnil(state);
    return;
  }
  // Lua receives its own `SpriteRef` by value; collecting that script object does not delete the
  // sprite.
  luabind::object(state, SpriteRef{ObjectHandle(sprite)}).push(state);
}
