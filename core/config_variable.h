// One variable (key) of the configuration store: its name, lock flag,
// comment and value text, with the typed reads of the settings readers and
// the writes of the options object. A locked variable (a system setting) is
// never changed by a write and never written to the options file.
#pragma once

#include <cstdint>
#include <string>

#include "core/log.h"

// Names of categories and variables hold at most this many characters.
constexpr size_t kConfigNameMax = 127;

class ConfigVariable {
 public:
  ConfigVariable(const std::string& name, uint8_t lock);

  const std::string& name() const { return m_name; }
  uint8_t lock() const { return m_lock; }
  void setLock(uint8_t lock) { m_lock = lock ? 1 : 0; }
  bool isLocked() const { return m_lock != 0; }
  // An empty value is no value.
  bool hasValue() const { return !m_value.empty(); }
  const std::string& value() const { return m_value; }
  // Lines that begin with ';' and end with CR LF.
  const std::string& comment() const { return m_comment; }

  // Typed reads: the value, or the default when there is none. The bool
  // results tell whether the target changed.
  void readString(std::string& out, const std::string& def) const;
  bool readInt(int32_t& target, int32_t def) const;
  bool readFloat(float& target, float def) const;
  // "yes", "true", "on", "enable", "use" and "ok" in any case are true, any
  // other text false.
  bool readBool(bool& target, bool def) const;
  // The index of the value (default: the default's name) among `names`,
  // compared in lower case; the default index when none matches.
  void readEnum(int32_t& index, int32_t def, const char* const* names, int32_t count) const;

  // Writes: all ignored while the variable is locked.
  // A copy of the text; an empty or null text removes the value.
  void setText(const char* text);
  void setText(const std::string& text) { setText(text.c_str()); }
  void writeInt(int32_t value);
  void writeFloat(float value);
  void writeBool(bool value);

  // Comments, formatted into at most 2047 characters; each line feed of the
  // text starts a new comment line.
  // Puts the line in front of the comment.
  void writeComment(const char* format, ...) LOG_PRINTF(2, 3);
  void appendCommentLine(const char* format, ...) LOG_PRINTF(2, 3);
  // Replaces the comment with the line.
  void writeCommentLine(const char* format, ...) LOG_PRINTF(2, 3);
  // The comment lists the names, the current one marked with '*', and the
  // value becomes the current name.
  void describeEnum(int32_t current, const char* const* names, int32_t count);
  // Sets the whole comment block as it stands (parser and binary form).
  void setComment(const std::string& comment) { m_comment = comment; }
  // Puts a comment block in front, unless the comment already begins with it
  // (reading the same file again must not repeat its comments).
  void prependComment(const std::string& block);

 private:
  uint8_t m_lock;
  std::string m_name;
  std::string m_comment;
  std::string m_value;
};

// A formatted comment text as comment lines: ';' + text + CR LF, every line
// feed of the text becoming CR LF ';', carriage returns dropped.
std::string commentLines(const char* format, va_list args);
