// A seam world with the sprite data "screen" (elements background, bg-sky
// and door) in the render core's sprite manager, its header as if read, and
// a texture manager that knows the textures of its elements (the scene
// goes before it).
#pragma once

#include <string>

#include "app/world_connections.h"
#include "geometry/zelk_model_sprite.h"
#include "objects/sprite_resource.h"
#include "render/render_core.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/world/scene_world_fixture.h"

class SeamSpritesTest : public SeamWorldTest {
 protected:
  SeamSpritesTest() {
    if (!g_renderCore) return;
    auto* screen = new SpriteResource("screen");
    auto* data = new ZelkModelSprite();
    for (const char* name : {"background", "bg-sky", "door"}) {
      SpriteElementData element;
      element.name = name;
      element.texture = std::string("tex_") + name;
      data->elements.push_back(element);
      textures.add(element.texture);
    }
    screen->holder.resource = new SpriteModelData(data);
    screen->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    if (!g_renderCore->spriteData().insert(screen)) delete screen;
  }
  // The scene's sprites hold handlers of the fake texture manager.
  ~SeamSpritesTest() override { releaseScene(); }

  FakeSlotServices textures;
};
