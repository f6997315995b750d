// A seam world with the sprite data "screen" (elements background, bg-sky
// and door) in the render core's sprite manager, its header as if read, and
// a texture manager that knows the textures of its elements (the scene
// goes before it).
#pragma once

#include <initializer_list>
#include <string>

#include "app/world_connections.h"
#include "geometry/zelk_model_sprite.h"
#include "objects/sprite_resource.h"
#include "render/render_core.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/world/scene_world_fixture.h"

// Sprite data of that name in the render core's sprite manager, one
// element per name (texture "tex_<name>", made known to `textures`), its
// header as if read. Nothing without a render core.
inline void addSpriteData(const char* name, std::initializer_list<const char*> elements,
                          FakeSlotServices& textures) {
  if (!g_renderCore) return;
  auto* sprite = new SpriteResource(name);
  auto* data = new ZelkModelSprite();
  for (const char* elementName : elements) {
    SpriteElementData element;
    element.name = elementName;
    element.texture = std::string("tex_") + elementName;
    data->elements.push_back(element);
    textures.add(element.texture);
  }
  sprite->holder.resource = new SpriteModelData(data);
  sprite->holder.flags |= ResourceHolderBase::kHeaderLoaded;
  if (!g_renderCore->spriteData().insert(sprite)) delete sprite;
}

class SeamSpritesTest : public SeamWorldTest {
 protected:
  SeamSpritesTest() { addSpriteData("screen", {"background", "bg-sky", "door"}, textures); }
  // The scene's sprites hold handlers of the fake texture manager.
  ~SeamSpritesTest() override { scene_world::releaseAllScenes(app); }

  FakeSlotServices textures;
};
