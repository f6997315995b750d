// The methods of the script class "Image": events and the event stack,
// placement, the image slots, the item's life, styles, texts, links,
// children and tweens. Items go to scripts by reference only.
#include <cmath>
#include <memory>
#include <string>

#include "core/game_time.h"
#include "core/log.h"
#include "script/lua_binding.h"
#include "script/script_errors.h"
#include "script/script_events.h"
#include "script/script_number.h"
#include "script/script_variable.h"
#include "script/script_variables.h"
#include "script/variable_handle.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_frames_script.h"
#include "ui/still_frame_item_binding.h"
#include "ui/still_frame_module_scripts.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_style_table.h"

namespace {

using Item = StillFrameScriptDataItem;
using luabind::object;

// Gives the same constant for each item, so a script can ask a value for its class name without
// the item's state playing a part.
const char* imageMethodsClassOf(const Item&) { return "Image"; }

// Names the item in error messages about its events. The index checks and the layer writes below
// take their owner from here, so their messages identify an item in the same way.
EventOwner imageEventOwner(const Item& item) {
  return EventOwner{"StillFrameScriptDataItem", item.name.c_str()};
}

// An event number from a script: fractions are cut; values beyond the int
// range, and not-a-number, keep a value that the check refuses.
int imageEventNumber(double value) {
  // The test is written negated so that not-a-number, which fails both comparisons, also ends at
  // -1. It has to come before the cast, because converting a double outside the int range is
  // undefined in C++. For example 3.9 gives 3, while 3000000000 gives -1.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return -1;
  return int(value);
}

// The item behind a script value; null for nil and for other values.
Item* imageArgument(const object& value) {
  // The type test comes first, so the cast is tried on userdata only. Userdata of another class
  // makes the cast come back empty, which becomes null. Callers therefore get one null for nil,
  // for plain values and for foreign objects, and must handle it.
  if (luabind::type(value) != LUA_TUSERDATA) return nullptr;
  return sfItemOwner(luabind::object_cast_nothrow<Item*>(value).get_value_or(nullptr));
}

// Events and the event stack.

bool imageSetEvent(Item& item, double number, const char* name) {
  // The number is converted before it is checked, and the handler is stored only after the check
  // has passed. A refused event leaves the item as it was and gives false.
  const int event = imageEventNumber(number);
  if (!checkScriptEventIndex(event, imageEventOwner(item))) return false;
  return item.setEventHandler(event, name);
}

std::string imageGetEvent(const Item& item, double number) {
  const int event = imageEventNumber(number);
  // A refused event number gives an empty text, so the script gets a string in either case.
  if (!checkScriptEventIndex(event, imageEventOwner(item))) return std::string();
  return item.events.get(event);
}

// Empties the item's current table and does not touch eventStacks. The next method goes through
// eventStacks and hands it the current table as well, as the other stack operations do, because
// both take part in a layer change.
void imageClearEvents(Item& item) { item.events.clear(); }
void imageClearStackEvents(Item& item) { item.eventStacks.clearBase(item.events); }

// A value of a push_events table as a handler name.
std::string imageHandlerText(lua_State* state, const object& value) {
  // Works on a pushed copy because lua_tostring turns a number into a string in its stack slot.
  // The table being iterated keeps its number. A handler given as 12 is read as "12"; a value that
  // is neither text nor number gives an empty name.
  value.push(state);
  const char* text = lua_type(state, -1) == LUA_TSTRING || lua_type(state, -1) == LUA_TNUMBER
                         ? lua_tostring(state, -1)
                         : "";
  // The text must be copied before the pop, since Lua guarantees the pointer only while the value
  // is on the stack.
  std::string out = text ? text : "";
  lua_pop(state, 1);
  return out;
}

// Pushes a layer first and then fills it from a table of event name = handler. A bad entry does
// not stop the loop: the remaining entries are still stored and each unknown name is reported, but
// the call as a whole ends as failed. The layer is not popped again here, so a failed call can
// leave it pushed with its good entries.
bool imagePushEvents(lua_State* state, Item& item, const char* layer, const object& table) {
  bool ok = item.eventStacks.push(item.events, layer);
  // After a failed push the table is not read, so no handler is written to a layer that was not
  // pushed. Without a table the layer is pushed with no handlers from here.
  if (ok && luabind::type(table) == LUA_TTABLE) {
    const EventOwner owner = imageEventOwner(item);
    for (luabind::iterator entry(table), end; entry != end; ++entry) {
      const object key = entry.key();
      // Keys that are not texts, such as the 1, 2, 3 of a list, are skipped without an error and
      // do not make the call fail.
      if (luabind::type(key) != LUA_TSTRING) continue;
      std::string name = luabind::object_cast<std::string>(key);
      // Names are cut to kNameMax before the lookup, so a longer key is looked up, and reported,
      // by its first kNameMax characters.
      if (name.size() > ScriptEventTable::kNameMax) name.resize(ScriptEventTable::kNameMax);
      const std::string handler = imageHandlerText(state, *entry);
      const int event = scriptEventCode(name.c_str());
      if (event >= 0) {
        if (!item.eventStacks.setEvent(item.events, layer, event, handler.c_str(), owner)) {
          ok = false;
        }
      } else {
        reportScriptError("push events stack: invalid event name %s=%s", name.c_str(),
                          handler.c_str());
        ok = false;
      }
    }
  }
  if (ok) return true;
  return reportScriptError("%s->push_eventsStack() Failed", item.name.c_str());
}

bool imagePopEvents(Item& item, const char* layer) {
  if (item.eventStacks.pop(item.events, layer)) return true;
  return reportScriptError("%s->pop_eventsStack() Failed", item.name.c_str());
}

// Copies the layers: the source keeps its own.
bool imageMoveEvents(Item& item, const object& target) {
  // The target comes as a plain script value, so nil or a value of another type ends here as null
  // and is reported before either item is touched.
  Item* other = imageArgument(target);
  if (!other) {
    return reportScriptError("move_eventsStack: Expected Not NULL dst for %s", item.name.c_str());
  }
  item.eventStacks.copyTo(item.events, other->eventStacks, other->events);
  return true;
}

void imageDumpEvents(const Item& item) {
  logInfo("Dump events log for sf [%s]", item.name.c_str());
  item.eventStacks.dump(item.events);
}

// Runs the handler at once, on the script's demand. The number passes the same check as in
// setEvent, and the result of fireEvent goes back to the script.
bool imageCallEvent(Item& item, double number) {
  const int event = imageEventNumber(number);
  if (!checkScriptEventIndex(event, imageEventOwner(item))) return false;
  return Item::fireEvent(item, event, nullptr, false);
}

// Placement.

void imagePose(Item& item, double x, double y, double width, double height) {
  // The place is always written, but a negative width or height means "keep the present one".
  // Not-a-number fails the comparison too and also keeps it. So pose(10, 20, -1, 50) moves the
  // item and changes only its height.
  StillFrameTransform& t = item.transform;
  t.x = scriptFloat(x);
  t.y = scriptFloat(y);
  if (width >= 0.0) t.width = scriptFloat(width);
  if (height >= 0.0) t.height = scriptFloat(height);
}

void imageCenterPose(Item& item, double cx, double cy, double width, double height) {
  StillFrameTransform& t = item.transform;
  // The size must be stored before the place, because x and y are derived from the new size. With
  // cx 100 and width 40, x becomes 80. Unlike pose, a negative size is not skipped here but
  // stored.
  t.width = scriptFloat(width);
  t.height = scriptFloat(height);
  t.x = scriptFloat(cx) - t.width / 2.0f;
  t.y = scriptFloat(cy) - t.height / 2.0f;
}

void imageUpdate(Item& item) {
  StillFrameData* data = StillFrameData::current();
  // Only the item now under the mouse has anything to refresh; for others the call does nothing.
  // The two passes run in this order, first with true and then with false.
  if (!data || data->overItem() != &item) return;
  data->updateMouseOver(true);
  data->updateMouseOver(false);
}

// The image slots.

bool imageSetSource(Item& item, StillFrameItemImage& slot, const char* name, int frame,
                    uint32_t setBits) {
  // Clears the marks of the slot's previous kind before the new source is set, so a slot that held
  // a video is not still marked as one when setSource runs. Other flags are kept.
  slot.source.flags &= ~(StillFrameImageSource::kVideo | StillFrameImageSource::kAnimated);
  slot.source.flags |= setBits;
  return slot.source.setSource(item, name, frame, nullptr);
}
bool imageSet(Item& item, const char* name) {
  return imageSetSource(item, item.imageSlot, name, 0, 0);
}
bool imageSetIndex(Item& item, const char* name, int index) {
  return imageSetSource(item, item.imageSlot, name, index, 0);
}
bool imageSetVideo(Item& item, const char* name) {
  // The video mark goes on before setSource, so the source is already marked as a video when the
  // name is resolved. A later set or setIndex takes the mark off again.
  item.imageSlot.source.flags |= StillFrameImageSource::kVideo;
  return item.imageSlot.source.setSource(item, name, 0, nullptr);
}
bool imageSetMask(Item& item, const char* name) {
  // Follows the same path as set, but on the mask slot, so the picture in the image slot stays as
  // it is.
  return imageSetSource(item, item.maskSlot, name, 0, 0);
}
bool imageCastToMask(Item& item) { return item.castToMask(); }
bool imageCastToCursor(Item& item, int hotX, int hotY) {
  return item.castToHardwareCursor(hotX, hotY);
}
bool imageSetupFramesAnim(lua_State* state, Item& item, const object& table) {
  table.push(state);
  const bool isTable = lua_type(state, -1) == LUA_TTABLE;
  // The reader takes a stack index, so the argument is pushed and its absolute position passed,
  // which stays right when more values are pushed above it. The reader has to leave the stack
  // balanced, or the pop below removes the wrong value. It is called for a non-table too; the
  // result tells only whether the argument was a table.
  setupFramesAnim(item, state, lua_gettop(state));
  lua_pop(state, 1);
  return isTable;
}

// The item's life and order.

void imageForget(Item& item) { item.forget(); }
bool imageTestForget(const Item& item) { return item.testForget(); }
bool imageAdopt(Item& item, const object& candidate) {
  return item.adopt(imageArgument(candidate));
}
int imageResetOrder(Item& item, int n) {
  // The effective order has to be read before setOrder(0) changes what it may depend on. With an
  // effective order of 12 and n = 3, localOrder becomes 15. The return value is read again after
  // setOrder.
  item.link.localOrder = item.link.effectiveOrder(false) + n;
  item.link.setOrder(0);
  return item.link.localOrder;
}

// Styles.

bool imageSetStyle(Item& item, const char* style) { return item.setStyleAnimated(-1.0f, style); }
bool imageSetStyleTimed(Item& item, double timeScale, const char* style) {
  return item.setStyleAnimated(scriptFloat(timeScale), style);
}
bool imageStyleTween(Item& item, const char* field, const char* style, double value) {
  const float to = scriptFloat(value);
  // The target goes by pointer, so a null in the start's place can tell setStyle that no start was
  // given. The pointer is to a local and is valid only during the call.
  return item.setStyle(-1.0f, style, nullptr, nullptr, field, &to, nullptr, true);
}
bool imageStyleTweenFrom(Item& item, const char* field, const char* style, double start,
                         double value) {
  const float from = scriptFloat(start);
  const float to = scriptFloat(value);
  // Scripts give the start before the target, while setStyle takes the target first. Swapping
  // these two pointers would run the tween backwards.
  return item.setStyle(-1.0f, style, nullptr, nullptr, field, &to, &from, true);
}
bool imageStyleTweenTable(lua_State* state, Item& item, const object& table) {
  table.push(state);
  const bool ok = readTweenTable(item, state, lua_gettop(state));
  lua_pop(state, 1);
  return ok;
}

// Tweens the placement towards a module layer's main image: each value
// that differs from the item's by more than 1.
bool imageStyleTweenToLayer(lua_State* state, Item& item, const object& layer, const char* style) {
  StillFrameLayerPlacement to;
  bool isLayer = false;
  StillFrameModuleScripts* scripts = stillFrameModuleScripts();
  // Without the module scripts, or with nil, the layer is not looked up at all. These cases and a
  // value that is no layer share the error below, and no tween has been started by then.
  if (scripts && luabind::type(layer) != LUA_TNIL) {
    layer.push(state);
    isLayer = scripts->layerPlacement(state, lua_gettop(state), to);
    lua_pop(state, 1);
  }
  if (!isLayer) {
    return reportScriptError("Can't set NULL layer style tween for sf [%s]", item.name.c_str());
  }
  const StillFrameTransform& t = item.transform;
  // The current values are copied before the first setStyle, so a tween started in the loop cannot
  // change a later comparison. Centres are derived from corner and size: x 80 with width 40 gives
  // cx 100, and a target of 130 then differs by 30 and is tweened.
  const struct {
    const char* field;
    float target;
    float current;
  } rows[] = {
      {"cx", to.cx, t.x + t.width / 2.0f},
      {"cy", to.cy, t.y + t.height / 2.0f},
      {"cwidth", to.width, t.width},
      {"cheight", to.height, t.height},
      {"rx", to.rx, t.rx},
      {"ry", to.ry, t.ry},
      {"angle", to.angle, t.angle},
  };
  bool ok = true;
  for (const auto& row : rows) {
    // A difference of exactly 1 is still skipped, and the negated test skips not-a-number as well.
    // The same threshold applies to places, sizes and the angle.
    if (!(std::fabs(row.target - row.current) > 1.0f)) continue;
    if (!item.setStyle(-1.0f, style, nullptr, nullptr, row.field, &row.target, nullptr, true)) {
      // One field that fails does not hold back the others; it only makes the result false.
      ok = false;
    }
  }
  return ok;
}

bool imageStyleTextWide(Item& item, const VariableHandle& variable, const char* style) {
  std::u16string text;
  if (!ScriptVariables::cellToWString(variable.cell(), text)) {
    return logError("Stillframe: Can't set wchar text to NULL ptr for stillframe [%s]",
                    item.name.c_str());
  }
  // The converted text lives in a local string, so its pointer is valid only until this call
  // returns.
  return item.setStyle(-1.0f, style, text.c_str(), nullptr, nullptr, nullptr, nullptr, true);
}
bool imageStyleText(Item& item, const char* text, const char* style) {
  // Null becomes an empty text, so setStyle still receives a narrow text and not a call with
  // neither text given.
  return item.setStyle(-1.0f, style, nullptr, text ? text : "", nullptr, nullptr, nullptr, true);
}

// Texts.

bool imageSetWideText(Item& item, const VariableHandle& variable, double scale, const char* style) {
  // Passes the variable's cell itself, where setStyleText above first converts it to a string. A
  // missing style name becomes an empty one.
  return item.text.setWideText(variable.cell(), scriptFloat(scale), style ? style : "");
}
bool imageSetNarrowText(Item& item, const char* text, double scale, const char* style) {
  return item.text.setText(text, scriptFloat(scale), style ? style : "");
}
bool imageSetWideTextOnly(Item& item, const VariableHandle& variable) {
  // The short forms have no scale or style from the script, so they pass -1 and an empty name in
  // their place.
  return item.text.setWideText(variable.cell(), -1.0f, "");
}
bool imageSetNarrowTextOnly(Item& item, const char* text) {
  return item.text.setText(text, -1.0f, "");
}
bool imageUpdateText(Item& item) { return item.text.relayout(); }

// Links.

bool imageAttachImage(Item& item, const object& parent) {
  // A value that is not an item reaches the link as null; attach decides what that means and gives
  // the result.
  return item.link.attach(imageArgument(parent));
}
bool imageAttachMaskImage(Item& item, const object& parent) {
  return item.link.attachMask(imageArgument(parent));
}
bool imageAttachSF(Item& item, const char* name) { return item.link.attachByName(name); }
bool imageAttachModel(Item& item, const char* model) {
  return item.link.attachToModel(model, nullptr);
}
bool imageAttachModelAction(Item& item, const char* model, const char* action) {
  return item.link.attachToModel(model, action);
}
bool imageFollowCursor(Item& item, bool on) { return item.link.followCursor(on, nullptr); }

// A script value into a cell: booleans, numbers, texts and tables (keyed by
// whole numbers from 1 as ids, by texts as names); other values leave it
// empty.
void imageReadCell(const object& value, ScriptVariable& cell, int depth) {
  switch (luabind::type(value)) {
    case LUA_TBOOLEAN:
      cell.setBool(luabind::object_cast<bool>(value));
      return;
    case LUA_TNUMBER:
      cell.setNumber(scriptFloat(luabind::object_cast<double>(value)));
      return;
    case LUA_TSTRING:
      cell.setString(luabind::object_cast<std::string>(value));
      return;
    case LUA_TTABLE:
      break;
    default:
      // The cell is left untouched, so nil, functions and userdata give a cell that exists but
      // holds no value from here.
      return;
  }
  cell.freeValue();
  cell.setType(SV_ARRAY);
  // Stops the recursion, so a table that contains itself cannot recurse without end. A table at
  // the limit becomes an empty array and its entries are dropped.
  if (depth >= kVariableMaxDepth) return;
  // Lua does not promise an order for these entries, so children must be found by id or name and
  // not by position.
  for (luabind::iterator entry(value), end; entry != end; ++entry) {
    const object key = entry.key();
    ScriptVariable* child = nullptr;
    if (luabind::type(key) == LUA_TNUMBER) {
      const double n = luabind::object_cast<double>(key);
      // The range test also makes the cast to int32_t valid. A key of 2 becomes id 2; keys such as
      // 0, -1 or 2.5 leave child null, and their whole value is skipped.
      if (n >= 1.0 && n <= 2147483647.0 && n == std::floor(n)) {
        child = &cell.appendChild(nullptr, int32_t(n));
      }
    } else if (luabind::type(key) == LUA_TSTRING) {
      child = &cell.appendChild(luabind::object_cast<std::string>(key).c_str(), 0);
    }
    if (child) imageReadCell(*entry, *child, depth + 1);
  }
}

// Follows the cursor through the callback {func, args}: the link gets the
// record {func, args, cx, cy}.
bool imageFollowCursorWith(Item& item, bool on, const object& callback) {
  // Switching off needs no callback, and a callback that is not a table is ignored: the item then
  // follows the cursor as with the one-argument form.
  if (!on || luabind::type(callback) != LUA_TTABLE) return item.link.followCursor(on, nullptr);
  object table = callback;
  auto record = std::make_unique<ScriptVariable>("callback");
  record->setType(SV_ARRAY);
  // This reference is used up before the next child is appended to the record, so the code does
  // not rely on it staying valid after that.
  ScriptVariable& function = record->appendChild("func", 0);
  const object name = table["func"];
  if (luabind::type(name) == LUA_TSTRING)
    function.setString(luabind::object_cast<std::string>(name));
  // The cell is appended even when args is nil, so the record has its four children in each case.
  // Depth starts at 1 because the cell already lies one level inside the record.
  imageReadCell(table["args"], record->appendChild("args", 0), 1);
  record->appendChild("cx", 0).setNumber(0.0f);
  record->appendChild("cy", 0).setNumber(0.0f);
  // Ownership of the record passes to the link; it must not be used here afterwards.
  return item.link.followCursor(true, std::move(record));
}

void imageDetach(Item& item) { item.link.detach(true); }
Item* imageAttachedImage(const Item& item) { return sfItemOwner(item.link.parent()); }

// Children in the registry's render stack.

int imageChildCount(const Item& item) {
  const StillFrameData* data = StillFrameData::current();
  // Without a registry the count is quietly 0, while childsObject reports an error and gives nil.
  return data ? data->childCount(&item) : 0;
}
Item* imageChildObject(const Item& item, int n) {
  if (const StillFrameData* data = StillFrameData::current()) return data->getChildObject(&item, n);
  reportScriptError("[%s]:getChildObject(): Invalid index", item.name.c_str());
  return nullptr;
}

// Tweens, timed as the effect times them.

double imageTweenNow() { return currentTimeFrame().real().total; }

bool imageTestTween(const Item& item, const char* field) {
  // A missing or empty field name asks whether the item has any tween at all.
  if (!field || !*field) return item.effect.hasTweens();
  return item.effect.hasTween(field);
}
bool imageSetTween(Item& item, const char* field, const char* easing, double to, double seconds) {
  return item.effect.setTween(0.0f, 0.0f, field, easing, TweenRange(scriptFloat(to)),
                              TweenRange(scriptFloat(seconds)), nullptr);
}
bool imageSetTweenDuration(Item& item, const char* field, double seconds) {
  return item.effect.setTweenDuration(field, scriptFloat(seconds));
}
float imageTweenDuration(Item& item, const char* field) {
  return item.effect.remainingTime(field, imageTweenNow());
}
float imageTweenMaxDuration(const Item& item) {
  return item.effect.maxRemainingTime(imageTweenNow());
}
bool imagePostEffect(Item& item, const char* name) { return item.effect.setPostEffect(name); }

}  // namespace

// Repeated names are overloads, which luabind picks by the script's arguments; a lua_State
// parameter does not count as one. The setStyleTween forms differ in number: one for a table, two
// for a layer, three or four for a field. This matters because an object parameter accepts any
// value. The setText and setStyleText forms of equal length differ by type, a variable or a text.
// A new overload must stay distinct in one of these ways.
void bindImageMethods(ImageClassBinding& image) {
  image.def("classof", &imageMethodsClassOf)
      .def("setEvent", &imageSetEvent)
      .def("getEvent", &imageGetEvent)
      .def("clearEvents", &imageClearEvents)
      .def("clear_events", &imageClearStackEvents)
      .def("push_events", &imagePushEvents)
      .def("pop_events", &imagePopEvents)
      .def("move_events", &imageMoveEvents)
      .def("dump_events", &imageDumpEvents)
      .def("call_event", &imageCallEvent)
      .def("pose", &imagePose)
      .def("cpose", &imageCenterPose)
      .def("update", &imageUpdate)
      .def("set", &imageSet)
      .def("setIndex", &imageSetIndex)
      .def("setVideo", &imageSetVideo)
      .def("setMask", &imageSetMask)
      .def("get", &imageSetMask)
      .def("cast2mask", &imageCastToMask)
      .def("cast2hwcursor", &imageCastToCursor)
      .def("setup_frames_anim", &imageSetupFramesAnim)
      .def("forget", &imageForget)
      .def("testForget", &imageTestForget)
      .def("adopt", &imageAdopt)
      .def("reset_order", &imageResetOrder)
      .def("setStyle", &imageSetStyle)
      .def("setStyle", &imageSetStyleTimed)
      .def("setStyleTween", &imageStyleTween)
      .def("setStyleTween", &imageStyleTweenFrom)
      .def("setStyleTween", &imageStyleTweenToLayer)
      .def("setStyleTween", &imageStyleTweenTable)
      .def("setStyleText", &imageStyleTextWide)
      .def("setStyleText", &imageStyleText)
      .def("setText", &imageSetWideText)
      .def("setText", &imageSetNarrowText)
      .def("setText", &imageSetWideTextOnly)
      .def("setText", &imageSetNarrowTextOnly)
      .def("updateText", &imageUpdateText)
      .def("attachImage", &imageAttachImage)
      .def("attachMaskImage", &imageAttachMaskImage)
      .def("attachSF", &imageAttachSF)
      .def("attachModel", &imageAttachModel)
      .def("attachModel", &imageAttachModelAction)
      .def("attach", &imageFollowCursor)
      .def("attach", &imageFollowCursorWith)
      .def("deattach", &imageDetach)
      .def("getAttachedImage", &imageAttachedImage)
      .def("childsCount", &imageChildCount)
      .def("childsObject", &imageChildObject)
      .def("testTween", &imageTestTween)
      .def("setTween", &imageSetTween)
      .def("setTweenDuration", &imageSetTweenDuration)
      .def("getTweenDuration", &imageTweenDuration)
      .def("getTweenMaxDuration", &imageTweenMaxDuration)
      .def("setEffect", &imagePostEffect);
}
