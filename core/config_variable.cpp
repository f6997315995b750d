// Typed reads and writes of configuration variables.
#include "core/config_variable.h"

#include <climits>
#include <cstdlib>

#include "core/text_convert.h"
#include "core/text_format.h"
#include "platform/text.h"

namespace {

constexpr size_t kCommentMax = 2047;

// The value in lower case, at most 127 characters of it.
std::string lowerValue(const std::string& text) {
  return platform::lowerAnsi(text.substr(0, kConfigNameMax));
}

// The C library's atoi, without its undefined overflow.
int32_t textToInt(const std::string& text) {
  long long n = std::strtoll(text.c_str(), nullptr, 10);
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return int32_t(n);
}

template <typename T>
bool assign(T& target, T value) {
  bool changed = !(target == value);
  target = value;
  return changed;
}

}  // namespace

std::string commentLines(const char* format, va_list args) {
  std::string text = formatBounded(kCommentMax, format, args);
  std::string out = ";";
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n')
      out += "\r\n;";
    else
      out += c;
  }
  out += "\r\n";
  return out;
}

ConfigVariable::ConfigVariable(const std::string& name, uint8_t lock)
    : m_lock(lock ? 1 : 0), m_name(name.substr(0, kConfigNameMax)) {}

void ConfigVariable::readString(std::string& out, const std::string& def) const {
  out = hasValue() ? m_value : def;
}

bool ConfigVariable::readInt(int32_t& target, int32_t def) const {
  return assign(target, hasValue() ? textToInt(m_value) : def);
}

bool ConfigVariable::readFloat(float& target, float def) const {
  return assign(target, hasValue() ? parseNumber(m_value) : def);
}

bool ConfigVariable::readBool(bool& target, bool def) const {
  if (!hasValue()) return assign(target, def);
  static const char* const kTrueWords[] = {"yes", "true", "on", "enable", "use", "ok"};
  std::string lower = lowerValue(m_value);
  bool value = false;
  for (const char* word : kTrueWords) value = value || lower == word;
  return assign(target, value);
}

void ConfigVariable::readEnum(int32_t& index, int32_t def, const char* const* names,
                              int32_t count) const {
  const char* text = m_value.c_str();
  if (!hasValue()) text = (def >= 0 && def < count && names[def]) ? names[def] : "";
  const std::string lower = lowerValue(text);
  for (int32_t i = 0; i < count; ++i) {
    if (names[i] && platform::equalsLowered(names[i], lower, kConfigNameMax)) {
      index = i;
      return;
    }
  }
  logError("Invalid enum value in INI variable [%s]: %s", m_name.c_str(), text);
  index = def;
}

void ConfigVariable::setText(const char* text) {
  if (isLocked()) return;
  m_value = text ? text : "";
}

void ConfigVariable::writeInt(int32_t value) { setText(formatText(63, "%i", value)); }

void ConfigVariable::writeFloat(float value) { setText(formatText(63, "%.02f", double(value))); }

void ConfigVariable::writeBool(bool value) { setText(value ? "YES" : "NO"); }

void ConfigVariable::writeComment(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = commentLines(format, args);
  va_end(args);
  size_t keep = m_comment.find_first_not_of("\r\n");
  m_comment = line + (keep == std::string::npos ? std::string() : m_comment.substr(keep));
}

void ConfigVariable::appendCommentLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_comment += commentLines(format, args);
  va_end(args);
}

void ConfigVariable::writeCommentLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_comment = commentLines(format, args);
  va_end(args);
}

void ConfigVariable::describeEnum(int32_t current, const char* const* names, int32_t count) {
  if (count <= 0) return;
  writeCommentLine("Possible values is:");
  for (int32_t i = 0; i < count; ++i) {
    appendCommentLine("   %s%s", i == current ? "*" : " ", names[i] ? names[i] : "");
  }
  if (current >= 0 && current < count) setText(names[current]);
}

void ConfigVariable::prependComment(const std::string& block) {
  if (block.empty() || m_comment.compare(0, block.size(), block) == 0) return;
  m_comment = block + m_comment;
}
