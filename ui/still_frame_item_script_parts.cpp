// The members of the script class "Image" over the item's particle part and
// scroll controller, the registry's clone of an item and the rectangles of
// the laid-out text's symbols.
#include <cmath>

#include "script/lua_binding.h"
#include "script/script_number.h"
#include "ui/still_frame_class_binding.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_binding.h"
#include "ui/still_frame_item_particles.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_scroll_controller.h"

namespace {

using Item = StillFrameScriptDataItem;

// The particle system's place is a fraction of the item's size; an item
// without a size keeps the system at its centre rather than at a place
// that is not a number.
float partsParticleX(const Item& item) { return item.particles.relX * item.transform.width; }
void partsSetParticleX(Item& item, double value) {
  // Only a width of exactly 0 takes the other branch; there the fraction is written directly to
  // the field, without going through setRelX.
  if (item.transform.width != 0.0f) {
    item.particles.setRelX(scriptFloat(value));
  } else {
    item.particles.relX = 0.0f;
  }
}
// Computed on each read from the stored fraction, so it follows a resize. With relY 0.25 it gives
// 50 at height 200 and 100 at height 400.
float partsParticleY(const Item& item) { return item.particles.relY * item.transform.height; }
void partsSetParticleY(Item& item, double value) {
  if (item.transform.height != 0.0f) {
    item.particles.setRelY(scriptFloat(value));
  } else {
    item.particles.relY = 0.0f;
  }
}
float partsMaskPower(const Item& item) { return item.particles.mask.power; }
void partsSetMaskPower(Item& item, double value) { item.particles.mask.power = scriptFloat(value); }
// Stored as whole pixels, cut toward zero and kept inside the int range.
float partsMaskBorder(const Item& item) { return float(item.particles.mask.border); }
void partsSetMaskBorder(Item& item, double value) {
  // Not-a-number must be replaced before the clamp: fmin returns its other operand for it, so it
  // would otherwise turn into the largest border, 2147483647.
  if (!(value == value)) value = 0.0;
  // The clamp has to precede the cast, which is undefined for values outside the int range. So
  // -3.7 is stored as -3, and 5000000000 as 2147483647.
  value = std::fmax(-2147483648.0, std::fmin(value, 2147483647.0));
  item.particles.mask.border = int32_t(value);
}
int partsParticleOrder(const Item& item) { return item.particles.order; }
void partsSetParticleOrder(Item& item, int value) { item.particles.order = value; }

bool partsSetParticle(Item& item, const char* name) { return item.particles.setParticle(name); }
bool partsResetParticle(Item& item) { return item.particles.restart(); }
bool partsPauseParticle(Item& item, bool pause) { return item.particles.setPaused(pause); }

float partsScrollX(const Item& item) { return item.scroll.scrollX(); }
void partsSetScrollX(Item& item, double value) { item.scroll.setScrollX(scriptFloat(value)); }
float partsScrollY(const Item& item) { return item.scroll.scrollY(); }
void partsSetScrollY(Item& item, double value) { item.scroll.setScrollY(scriptFloat(value)); }

// Takes the three handles by name; the overload below takes the items themselves. The order x, y,
// xy is the same in both.
bool partsSetupScrollByName(Item& item, const char* x, const char* y, const char* xy) {
  return item.scroll.setup(x, y, xy);
}
bool partsSetupScroll(Item& item, Item* x, Item* y, Item* xy) {
  // Each handle passes through sfItemOwner before the controller gets it, as the backgrounds below
  // do.
  return item.scroll.assign(sfItemOwner(x), sfItemOwner(y), sfItemOwner(xy));
}
bool partsSetupScrollBg(Item& item, Item* b1, Item* b2, Item* b3, Item* b4) {
  item.scroll.setBackgrounds(sfItemOwner(b1), sfItemOwner(b2), sfItemOwner(b3), sfItemOwner(b4));
  // setBackgrounds gives no result to pass on, so a script cannot learn from this value whether
  // the backgrounds were usable.
  return true;
}
// Bound as getScrollX, which gives the handle item. The scroll position is the property scrollX;
// the two are easily confused, and the same holds for Y.
Item* partsScrollHandleX(const Item& item) { return item.scroll.handleX(); }
Item* partsScrollHandleY(const Item& item) { return item.scroll.handleY(); }
Item* partsScrollHandleXY(const Item& item) { return item.scroll.handleXY(); }
// Works on a const item and hands the wrapped value back. A script that wants to scroll there has
// to assign the result to scrollX.
float partsWrapScrollX(const Item& item, double value) {
  return item.scroll.wrapScrollX(scriptFloat(value));
}
float partsWrapScrollY(const Item& item, double value) {
  return item.scroll.wrapScrollY(scriptFloat(value));
}

Item* partsClone(Item& item, const char* name) {
  StillFrameData* data = StillFrameData::current();
  // The registry makes the copy, so without a current registry there is no clone and the script
  // gets nil.
  return data ? data->clone(&item, name) : nullptr;
}

// The state is needed to build the Lua value that is returned. The symbol number goes on
// unchecked, so its range is a matter for readRectTable.
luabind::object partsSymbolRect(lua_State* state, const Item& item, int n) {
  return readRectTable(state, item, n);
}

}  // namespace

// Properties are read and assigned like fields, so each needs a getter and setter that agree on
// the unit. Both setupScroll forms take three arguments, so luabind can tell them apart only by
// type, names or items.
void bindImageParts(ImageClassBinding& image) {
  image.property("particle_x", &partsParticleX, &partsSetParticleX)
      .property("particle_y", &partsParticleY, &partsSetParticleY)
      .property("particle_mask_power", &partsMaskPower, &partsSetMaskPower)
      .property("particle_mask_border", &partsMaskBorder, &partsSetMaskBorder)
      .property("particle_order", &partsParticleOrder, &partsSetParticleOrder)
      .property("scrollX", &partsScrollX, &partsSetScrollX)
      .property("scrollY", &partsScrollY, &partsSetScrollY)
      .def("setParticle", &partsSetParticle)
      .def("resetParticle", &partsResetParticle)
      .def("pauseParticle", &partsPauseParticle)
      .def("clone", &partsClone)
      .def("text_symbol_rect", &partsSymbolRect)
      .def("setupScroll", &partsSetupScrollByName)
      .def("setupScroll", &partsSetupScroll)
      .def("setupScrollBg", &partsSetupScrollBg)
      .def("getScrollX", &partsScrollHandleX)
      .def("getScrollY", &partsScrollHandleY)
      .def("getScrollXY", &partsScrollHandleXY)
      .def("wrapScrollX", &partsWrapScrollX)
      .def("wrapScrollY", &partsWrapScrollY);
}
