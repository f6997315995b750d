// The interface's script classes.
#include "script/lua_binding.h"
#include "ui/still_frame_class_script.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_system.h"
#include "ui/still_frame_texture_script.h"
#include "ui/unicode_input_box.h"

// A null state registers nothing and still counts as success.
bool StillFrameSystem::registerScriptClasses(lua_State* state) {
  if (!state) return true;
  // The items' own class comes with "StillFrame".
  registerStillFrameClass(state, *m_data);
  // The cast gives null when the application's maker supplied another kind of input box.
  registerUnicodeEditClass(state, dynamic_cast<UnicodeInputBox*>(m_inputBox.get()));
  registerTextureClass(state);
  return true;
}

// The item is looked up by the stack index alone; m_data is not consulted.
StillFrameItemView* StillFrameSystem::itemFromScript(lua_State* state, int index) {
  return scriptItemAt(state, index);
}
