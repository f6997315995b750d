// The interface's one text entry field. Scripts bind it to an item and a
// script variable; the player's typed characters and editing keys change
// its UTF-16 text, which the variable holds with a cursor bar "|" while the
// edit runs and the item shows in the item's style; the edit is applied
// (after an optional script validation) or cancelled (the variable's old
// text restored). While an edit runs it consumes every key but the mouse
// buttons. The interface system owns the single box.
#pragma once

#include <cstdint>
#include <string>

#include "script/variable_handle.h"
#include "ui/still_frame_system.h"

class ScriptVariable;
class StillFrameData;
class StillFrameScriptDataItem;

class UnicodeInputBox : public StillFrameInputBox {
 public:
  // Texts hold at most this many characters.
  static constexpr int32_t kTextMax = 1023;
  static constexpr size_t kNameMax = 127;
  // The buffer the user's name is asked into, in characters.
  static constexpr uint32_t kUserNameCapacity = 1024;

  explicit UnicodeInputBox(StillFrameData& data);

  // Script "edit": starts an edit of the item's text into the variable,
  // from the variable's text unless `startEmpty`. True while an edit runs
  // already (nothing changes); false, logged, for a null item or variable.
  bool bind(StillFrameScriptDataItem* item, ScriptVariable* variable, bool startEmpty);
  // Script "apply" and RETURN: the text goes to the variable and the item
  // once onValidateText agrees.
  void finish();
  // Script "cancel" and Esc: the old text goes back once onValidateCancel
  // agrees.
  void cancelEdit();
  bool inputChar(int32_t character) override;
  bool inputKey(uint32_t id, bool pressed) override;
  // The text update every edit ends with: a refused text, or one that does
  // not fit the item's fixed size, leaves the previous text.
  void setText(const std::u16string& text, bool restoring);
  // Within the length limit and drawable in the bound item's font.
  bool validateText(const std::u16string& text) const;
  // Script "import_user_name": the user's name becomes the text, the cursor
  // at its end; false when the platform knows no name.
  bool importUserName();

  const std::u16string& text() const { return m_text; }
  const std::u16string& savedText() const { return m_savedText; }
  int32_t cursor() const { return m_cursor; }
  // The destination variable; null once its cell is gone.
  ScriptVariable* variable() const { return m_variable.cell(); }
  // The length limit as the text update applies it: 1023 for a value below
  // 0 or above 1023.
  int32_t effectiveMaxLength() const;
  // The bound item, or null (quiet) when there is none of that name.
  StillFrameScriptDataItem* boundItem() const;
  StillFrameData& data() const { return m_data; }

  // Settings and state that scripts read and write (class "UnicodeEdit").
  std::string boundName;
  float w = -1.0f, h = -1.0f;
  float cx = -1.0f, cy = -1.0f;
  int32_t maxLength = -1;
  bool resetFirst = false;
  bool enabled = false;
  std::string onFinish;
  std::string onValidateText;
  std::string onValidateCancel;
  std::string style;
  std::string cursorStyle;

 private:
  // The fixed size and centre of the settings applied to the item.
  void placeItem(StillFrameScriptDataItem& item) const;
  // The item shows `shown` in the box's style (its text style without one).
  void showText(StillFrameScriptDataItem& item, const std::u16string& shown);

  StillFrameData& m_data;
  std::u16string m_text;
  std::u16string m_savedText;
  VariableHandle m_variable;
  int32_t m_cursor = 0;
};

// Cancels the box's edit; without a box logs "Can't cancelEdit: initialize
// input box first".
void cancelUnicodeEdit(UnicodeInputBox* box);
