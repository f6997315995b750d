// The script classes of the item registry ("StillFrame", with the globals
// "stillframe" and "window") and of the text input box ("UnicodeEdit", with
// the global "unicode_edit"); their bindings are in
// still_frame_class_script.cpp and unicode_edit_script.cpp.
#pragma once

struct lua_State;
class StillFrameData;
class UnicodeInputBox;

// Registers the items' class "Image" first: "window" is one of its values.
void registerStillFrameClass(lua_State* state, StillFrameData& data);
// Without a box "unicode_edit" stays nil.
void registerUnicodeEditClass(lua_State* state, UnicodeInputBox* box);
