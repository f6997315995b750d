// The text input box: binding, typed characters, editing keys, the text
// update, apply and cancel.
#include "ui/unicode_input_box.h"

#include <algorithm>

#include "core/log.h"
#include "files/font_glyph_table.h"
#include "platform/process.h"
#include "render/font_resource.h"
#include "script/script_call.h"
#include "script/script_engine.h"
#include "script/script_errors.h"
#include "script/script_variables.h"
#include "script/variable_lookup.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// The device input ids the box acts on.
constexpr uint32_t kInputBoxFirstMouseButton = 6;
// The range is inclusive: ids 6 to 9 are left unconsumed by inputKey.
constexpr uint32_t kInputBoxLastMouseButton = 9;
constexpr uint32_t kInputBoxEsc = 102;
constexpr uint32_t kInputBoxLeft = 120;
constexpr uint32_t kInputBoxRight = 121;
constexpr uint32_t kInputBoxDelete = 124;
constexpr uint32_t kInputBoxHome = 125;
constexpr uint32_t kInputBoxEnd = 126;
constexpr uint32_t kInputBoxReturn = 133;
constexpr uint32_t kInputBoxBackspace = 134;

// Length is counted in UTF-16 units, so a character stored as a surrogate pair counts as two.
std::u16string inputBoxCut(const std::u16string& text) {
  return text.size() > size_t(UnicodeInputBox::kTextMax)
             ? text.substr(0, size_t(UnicodeInputBox::kTextMax))
             : text;
}

// A script function named by a setting that must agree (true) before the
// edit ends: the engine's test call without arguments.
bool inputBoxScriptAgrees(const std::string& function) {
  // A missing engine counts as a refusal, so callers test for an empty function name first;
  // otherwise a box without a validation function could not end its edit.
  return g_scriptEngine && g_scriptEngine->testFunction(function.c_str());
}

// The named global function, called at once without arguments.
void inputBoxRunNow(const std::string& function) {
  if (function.empty() || !g_scriptEngine) return;
  ScriptCall call;
  call.initNoArgs(function.c_str(), 0.0f);
  call.setLabel("UnicodeInputBox");
  call.invoke(g_scriptEngine->context());
}

// The named global function, queued as a script event of the box.
void inputBoxQueue(const std::string& function) {
  if (function.empty() || !g_scriptEngine) return;
  ScriptCall call;
  call.initNoArgs(function.c_str(), 0.0f);
  call.setLabel("UnicodeInputBox");
  g_scriptEngine->queueCall(std::move(call));
}

}  // namespace

// Keeps a reference, so the data must outlive the box.
UnicodeInputBox::UnicodeInputBox(StillFrameData& data) : m_data(data) {}

int32_t UnicodeInputBox::effectiveMaxLength() const {
  // -1 and 2000 both give 1023, while 20 and even 0 stand as they are.
  return maxLength < 0 || maxLength > kTextMax ? kTextMax : maxLength;
}

StillFrameScriptDataItem* UnicodeInputBox::boundItem() const {
  return boundName.empty() ? nullptr : m_data.findByName(boundName.c_str());
}

bool UnicodeInputBox::bind(StillFrameScriptDataItem* item, ScriptVariable* variable,
                           bool startEmpty) {
  // A running edit keeps its binding; the arguments are not even looked at.
  if (enabled) return true;
  resetFirst = false;
  // Dropped before the null checks, so a refused bind does not leave the previous variable
  // attached.
  m_variable = VariableHandle();
  if (!variable) {
    return reportScriptError("Unicode Input box receive a NULL ptr to destination variable.");
  }
  if (!item) return reportScriptError("Unicode Input box receive a NULL ptr to stillframe.");
  m_variable = VariableHandle(variable);
  boundName = item->name.substr(0, kNameMax);
  m_text.clear();
  style = item->style;
  if (!startEmpty) {
    std::u16string current;
    ScriptVariables::cellToWString(variable, current);
    m_text = inputBoxCut(current);
  }
  // Taken before setText writes the cursor bar into the variable; cancelEdit puts this text back.
  m_savedText = m_text;
  m_cursor = int32_t(m_text.size());
  // Must precede setText, which places the item and inserts the cursor bar only while the box is
  // enabled.
  enabled = true;
  setText(std::u16string(m_text), false);
  return true;
}

bool UnicodeInputBox::inputChar(int32_t character) {
  // Control characters are not text, and a value above 0xFFFF does not fit one char16_t. False
  // leaves the character unconsumed.
  if (!enabled || character <= 31 || character > 0xFFFF) return false;
  if (resetFirst) {
    resetFirst = false;
    m_cursor = 0;
    m_text.clear();
  }
  if (character == ' ' && m_cursor == 0) return false;
  const size_t at = size_t(std::clamp<int32_t>(m_cursor, 0, int32_t(m_text.size())));
  // One character more than the text may hold at most: the validation of
  // the update refuses it then.
  std::u16string next = m_text;
  ++m_cursor;
  // The advanced cursor must stay below the limit. With limit 5, a cursor at 3 moves to 4 and the
  // character goes in; at 4 nothing is inserted and the cursor returns to 4.
  if (m_cursor < effectiveMaxLength()) {
    next.insert(at, 1, char16_t(character));
  } else {
    m_cursor = effectiveMaxLength() - 1;
  }
  setText(next, false);
  return true;
}

bool UnicodeInputBox::inputKey(uint32_t id, bool pressed) {
  if (!enabled) return false;
  if (id >= kInputBoxFirstMouseButton && id <= kInputBoxLastMouseButton) return false;
  // Releases are consumed too, but change nothing.
  if (!pressed) return true;
  const bool wasResetFirst = resetFirst;
  // An editing key means the old text is to be kept, so the next character no longer replaces it.
  // Keys the switch does not know put the flag back.
  resetFirst = false;
  const int32_t length = int32_t(m_text.size());
  switch (id) {
    case kInputBoxEsc:
      cancelEdit();
      break;
    case kInputBoxLeft:
      m_cursor = std::max(0, m_cursor - 1);
      // The bar is part of the shown string, so even a pure cursor move has to go through the text
      // update.
      setText(std::u16string(m_text), false);
      break;
    case kInputBoxRight:
      m_cursor = std::min(length, m_cursor + 1);
      setText(std::u16string(m_text), false);
      break;
    case kInputBoxDelete:
      // Removes the character right of the cursor, which stays where it is.
      if (length > 0 && m_cursor >= 0 && m_cursor < length) {
        std::u16string next = m_text;
        next.erase(size_t(m_cursor), 1);
        setText(next, false);
      }
      break;
    case kInputBoxHome:
      m_cursor = 0;
      setText(std::u16string(m_text), false);
      break;
    case kInputBoxEnd:
      m_cursor = length;
      setText(std::u16string(m_text), false);
      break;
    case kInputBoxReturn:
      finish();
      break;
    case kInputBoxBackspace:
      if (length > 0 && m_cursor > 0 && m_cursor <= length) {
        // Lowered first so that it indexes the character to the left: "abc" with the cursor at 2
        // loses the "b" and leaves the cursor at 1.
        --m_cursor;
        std::u16string next = m_text;
        next.erase(size_t(m_cursor), 1);
        setText(next, false);
      }
      break;
    default:
      resetFirst = wasResetFirst;
      break;
  }
  return true;
}

// Sizes come first and keep the centre: x 100, width 200 and w 100 give x 150. The centre settings
// then use the new size. Sizes of 0 or less and negative centres leave the item's own values,
// while a centre of 0 counts.
void UnicodeInputBox::placeItem(StillFrameScriptDataItem& item) const {
  StillFrameTransform& t = item.transform;
  if (w > 0.0f) {
    t.x += (t.width - w) * 0.5f;
    t.width = w;
  }
  if (h > 0.0f) {
    t.y += (t.height - h) * 0.5f;
    t.height = h;
  }
  if (cx >= 0.0f) t.x = cx - t.width * 0.5f;
  if (cy >= 0.0f) t.y = cy - t.height * 0.5f;
}

void UnicodeInputBox::showText(StillFrameScriptDataItem& item, const std::u16string& shown) {
  // The item applies its style with the text; an item without a style keeps
  // its text style and only takes the text.
  if (!style.empty()) {
    item.setStyle(-1.0f, style.c_str(), shown.c_str(), nullptr, nullptr, nullptr, nullptr, true);
  } else {
    item.text.set(shown.c_str(), nullptr, 0.0f, "");
  }
}

// Validates, stores, then writes the variable and the item, and measures the result last. Either
// failure calls the function again with the previous text and `restoring` set, which skips both
// tests, so it nests one level at most.
void UnicodeInputBox::setText(const std::u16string& text, bool restoring) {
  const std::u16string saved = inputBoxCut(m_text);
  // A restored text was shown before: it is not judged again, so a text
  // the font or the limit would refuse cannot send the update round in
  // circles.
  if (!restoring && !validateText(text)) {
    setText(saved, true);
    return;
  }
  m_text = inputBoxCut(text);
  // Normalises the setting itself, so scripts read 1023 after having set -1.
  if (maxLength < 0 || maxLength > kTextMax) maxLength = kTextMax;
  if (int32_t(m_text.size()) > maxLength) m_text.resize(size_t(maxLength));

  StillFrameScriptDataItem* item = boundName.empty() ? nullptr : m_data.get(boundName.c_str());
  if (!item) {
    logError("Unicode Input Box pointed to deleted sf [%s]. Exit from input box before releasing",
             boundName.c_str());
    boundName.clear();
    return;
  }
  std::u16string shown = m_text;
  if (enabled) {
    placeItem(*item);
    // Inserting past the end of the string would throw, and the text may have become shorter than
    // the cursor position.
    m_cursor = std::clamp<int32_t>(m_cursor, 0, int32_t(m_text.size()));
    // "abc" with the cursor at 1 shows as "a|bc"; m_text itself does not get the bar.
    shown.insert(size_t(m_cursor), 1, u'|');
  }
  if (ScriptVariable* cell = variable()) setCellWString(cell, shown.c_str());
  showText(*item, shown);
  if (restoring) return;
  // Measured after the text is shown, since taking it can change the item's size. Fractions are
  // dropped: with w 100, a width of 100.9 passes and 101 is refused.
  const bool tooWide = w > 0.0f && float(int32_t(item->transform.width)) > w;
  const bool tooHigh = h > 0.0f && float(int32_t(item->transform.height)) > h;
  if (tooWide || tooHigh) setText(saved, true);
}

bool UnicodeInputBox::validateText(const std::u16string& text) const {
  if (int32_t(text.size()) > effectiveMaxLength()) return false;
  const StillFrameScriptDataItem* item = boundItem();
  // Without an item, a font or a glyph table there is nothing to check against, and the length
  // limit alone decides.
  if (!item) return true;
  const std::string& textStyle = item->text.style;
  // The font name is the part before the first dot: "main.big" gives "main". Without a dot the
  // whole style is the name.
  const std::string fontName = textStyle.substr(0, textStyle.find('.'));
  FontData* fonts = activeFontData();
  FontData::Item* font =
      fonts && !fontName.empty() ? requestFont(*fonts, fontName.c_str()) : nullptr;
  const FontGlyphTable* glyphs = font ? fontGlyphTable(*font) : nullptr;
  return !glyphs || glyphs->allGlyphsPresent(text.c_str());
}

void UnicodeInputBox::finish() {
  // On refusal the edit simply goes on, with text, variable and binding unchanged.
  if (!onValidateText.empty() && !inputBoxScriptAgrees(onValidateText)) {
    logInfo("Script validation failed for current Unicode Edit text value");
    return;
  }
  StillFrameScriptDataItem* item = boundItem();
  if (!item) {
    logError(
        "Unicode Input Box pointed to deleted sf [%s]. Exit from UnicodeInputBox before "
        "releasing",
        boundName.c_str());
    // Nothing is left to edit: the box lets the keys go.
    enabled = false;
  } else if (ScriptVariable* cell = variable()) {
    // Replaces the text with the cursor bar that setText left in the variable.
    setCellWString(cell, m_text.c_str());
    item->text.setWideText(cell, 0.0f, "");
    inputBoxRunNow(onFinish);
    // onFinish has just run with the box still enabled, so the script may have ended the edit
    // itself; the flag is read again.
    if (enabled) {
      enabled = false;
      logSystem("Unicode Edit finished");
    }
  } else {
    logError("Unicode Input Box pointed to NULL variable");
    enabled = false;
  }
  // Cleared after the callback, so that onFinish can still reach the bound item.
  boundName.clear();
}

void UnicodeInputBox::cancelEdit() {
  if (!onValidateCancel.empty() && !inputBoxScriptAgrees(onValidateCancel)) {
    logInfo("Unicode edit cancel discarded");
    return;
  }
  StillFrameScriptDataItem* item = boundItem();
  if (!item) {
    logError("Input Box pointed to deleted sf [%s]. Exit from input box before releasing",
             boundName.c_str());
  } else {
    if (ScriptVariable* cell = variable()) {
      setCellWString(cell, m_savedText.c_str());
      item->text.setWideText(cell, 0.0f, "");
    }
    // Cancelling an idle box does not queue onFinish.
    if (enabled) {
      inputBoxQueue(onFinish);
      logSystem("Unicode Edit canceled");
    }
  }
  enabled = false;
  boundName.clear();
}

bool UnicodeInputBox::importUserName() {
  char16_t name[kUserNameCapacity];
  uint32_t size = kUserNameCapacity;
  if (!platform::GetUserNameW(name, &size)) return false;
  // On success the size includes the terminating zero, so 5 means four characters. A size of 0 is
  // caught before the subtraction could wrap around.
  const std::u16string text(name, std::min<uint32_t>(size ? size - 1 : 0, kUserNameCapacity - 1));
  m_cursor = int32_t(std::min<size_t>(text.size(), size_t(kTextMax)));
  // The name is validated like typed text; a refused one leaves the previous text, and the
  // function still returns true.
  setText(text, false);
  return true;
}

void cancelUnicodeEdit(UnicodeInputBox* box) {
  if (!box) {
    logError("Can't cancelEdit: initialize input box first");
    return;
  }
  box->cancelEdit();
}
