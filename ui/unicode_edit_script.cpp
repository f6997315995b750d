// The script class "UnicodeEdit" over the text input box, and its global
// "unicode_edit".
#include "script/lua_binding.h"
#include "script/variable_binding.h"
#include "ui/still_frame_class_binding.h"
#include "ui/still_frame_class_script.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/unicode_input_box.h"

namespace {

using luabind::object;

// Gives Lua scripts control of the text input box. Registration publishes the class with its
// settings as directly writable members and, when a box is passed, stores that box in a global.
// The small functions here turn Lua values into items and variables and hand them to the box,
// whose own methods do the checks and run the script callbacks. Writing a member such as "enabled"
// directly runs none of that.
const char* editClassOf(const UnicodeInputBox&) { return "UnicodeEdit"; }

// The bound item, nil when the box names none.
object editBoundItem(lua_State* state, const UnicodeInputBox& box) {
  StillFrameData* data = StillFrameData::current();
  // Looked up by name at each read, as the box stores the item's name and not a pointer.
  StillFrameScriptDataItem* item =
      data && !box.boundName.empty() ? data->findByName(box.boundName.c_str()) : nullptr;
  return item ? object(state, item) : object();
}

// The item to edit: an "Image", or the name of an item.
StillFrameScriptDataItem* editItemOf(const object& value) {
  // A string is taken as an item name; every other type goes to stillFrameItemOf. A null result is
  // passed on, and bind reports it.
  if (luabind::type(value) == LUA_TSTRING) {
    StillFrameData* data = StillFrameData::current();
    const std::string name = luabind::object_cast<std::string>(value);
    return data && !name.empty() ? data->findByName(name.c_str()) : nullptr;
  }
  return stillFrameItemOf(value);
}

// edit(item, variable[, start empty])
bool editStart(UnicodeInputBox& box, const object& item, const object& variable,
               const object& startEmpty) {
  // The type is tested before the cast, so nil, a number or a string simply counts as false.
  const bool empty =
      luabind::type(startEmpty) == LUA_TBOOLEAN && luabind::object_cast<bool>(startEmpty);
  return box.bind(editItemOf(item), variableOf(variable), empty);
}
bool editStart2(UnicodeInputBox& box, const object& item, const object& variable) {
  // The form without the third argument starts from the variable's current text.
  return box.bind(editItemOf(item), variableOf(variable), false);
}

void editApply(UnicodeInputBox& box) { box.finish(); }
void editCancel(UnicodeInputBox& box) { cancelUnicodeEdit(&box); }
bool editImportUserName(UnicodeInputBox& box) { return box.importUserName(); }

}  // namespace

void registerUnicodeEditClass(lua_State* state, UnicodeInputBox* box) {
  using namespace luabind;
  // The two "edit" entries form one overloaded function, chosen by the number of arguments.
  module(state)[class_<UnicodeInputBox>("UnicodeEdit")
                    .def("classof", &editClassOf)
                    .property("sf", &editBoundItem)
                    .def_readwrite("w", &UnicodeInputBox::w)
                    .def_readwrite("h", &UnicodeInputBox::h)
                    .def_readwrite("cx", &UnicodeInputBox::cx)
                    .def_readwrite("cy", &UnicodeInputBox::cy)
                    .def_readwrite("max_length", &UnicodeInputBox::maxLength)
                    .def_readwrite("reset_first", &UnicodeInputBox::resetFirst)
                    .def_readwrite("enabled", &UnicodeInputBox::enabled)
                    .def_readwrite("onFinish", &UnicodeInputBox::onFinish)
                    .def_readwrite("onValidateText", &UnicodeInputBox::onValidateText)
                    .def_readwrite("onValidateCancel", &UnicodeInputBox::onValidateCancel)
                    .def_readwrite("style", &UnicodeInputBox::style)
                    .def_readwrite("cursor_style", &UnicodeInputBox::cursorStyle)
                    .def("edit", &editStart)
                    .def("edit", &editStart2)
                    .def("apply", &editApply)
                    .def("cancel", &editCancel)
                    .def("import_user_name", &editImportUserName)];
  // The class is registered even without a box; only the global is then left out. The raw pointer
  // carries no ownership, so the box must outlive its use by scripts.
  if (box) luabind::globals(state)["unicode_edit"] = box;
}
