// Script variable cells: lifetime, values, conversions and navigation. The
// stream form is in script_variable_stream.cpp.
#include "script/script_variable.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/random.h"
#include "core/text_convert.h"
#include "core/text_format.h"
#include "platform/crt_random.h"

namespace {

// Cells own their children by value in a vector, so growing that vector moves cells. Each move
// goes through takeFrom, which points the anchor at the new place: script references follow, while
// plain pointers and references to children go stale. A cell has a slot for each kind of value,
// and its type code says which one counts. The setters free old text and set slot and type but
// leave the changed flag to the caller. The path functions walk down by child name and report null
// arguments or misses through reportVariableError, which asks the registered locator for the
// cell's place.
const char* const kTypeNames[kScriptVariableTypeCount] = {
    "empty", "boolean", "string", "wstring", "number", "invalid", "array", "2d-array"};

VariableLocator g_locator = nullptr;

const std::string kDash80(80, '-');

}  // namespace

// setType accepts any code, so the bound is checked before the table is read.
const char* variableTypeName(uint32_t type) {
  return type < kScriptVariableTypeCount ? kTypeNames[type] : "unknown";
}

void setVariableLocator(VariableLocator locator) { g_locator = locator; }

bool reportVariableError(const ScriptVariable* cell, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = formatBounded(2047, format, args);
  va_end(args);
  std::string location;
  // The locator is asked only for a non-null cell. If it fails, any text it left in location is
  // still used; only an empty one falls back to the cell's own name.
  if (!g_locator || !cell || !g_locator(cell, location)) {
    if (location.empty()) location = cell ? cell->name() : "NULL";
  }
  logError("%s", ("\n\n\n" + kDash80).c_str());
  logError("Reached error at variable [%s]", location.c_str());
  logError("%s", message.c_str());
  logError("%s", (kDash80 + "\n\n\n").c_str());
  if (g_log) g_log->flush(true);
  return false;
}

// ---- lifetime ----------------------------------------------------------

ScriptVariable::~ScriptVariable() { releaseAnchor(); }

ScriptVariable::ScriptVariable(ScriptVariable&& other) noexcept { takeFrom(other); }

ScriptVariable& ScriptVariable::operator=(ScriptVariable&& other) noexcept {
  if (this != &other) {
    // Old references to this cell are cut first; otherwise takeFrom would drop the old anchor with
    // its pointer still set, and its holders would see the new contents.
    releaseAnchor();
    m_children.clear();
    takeFrom(other);
  }
  return *this;
}

// Expects this cell to have no anchor or children of its own. The source ends without children or
// anchor, so destroying it later does not cut the references that moved here.
void ScriptVariable::takeFrom(ScriptVariable& other) {
  m_name = std::move(other.m_name);
  m_id = other.m_id;
  m_metatable = std::move(other.m_metatable);
  m_bool = other.m_bool;
  m_number = other.m_number;
  m_text = std::move(other.m_text);
  m_wtext = std::move(other.m_wtext);
  m_flags = other.m_flags;
  m_type = other.m_type;
  m_children = std::move(other.m_children);
  m_anchor = std::move(other.m_anchor);
  if (m_anchor) m_anchor->cell = this;
  other.m_children.clear();
}

// Script objects may still share the anchor, so its pointer is nulled before this cell lets go of
// it. A later anchor() call makes a new one, and the old holders stay cut.
void ScriptVariable::releaseAnchor() {
  if (m_anchor) {
    m_anchor->cell = nullptr;
    m_anchor.reset();
  }
}

std::shared_ptr<VariableAnchor> ScriptVariable::anchor() {
  if (!m_anchor) {
    m_anchor = std::make_shared<VariableAnchor>();
    m_anchor->cell = this;
  }
  return m_anchor;
}

void ScriptVariable::initNamed(const char* name, int32_t id) {
  clear(false);
  // A null name with id 7 gives "7", and with id 0 leaves the name empty. An empty but non-null
  // name stays empty whatever the id.
  if (name) m_name = name;
  else if (id != 0) m_name = std::to_string(id);
  m_id = id;
  m_bool = false;
  m_number = 0.0f;
  m_flags = 0;
  m_type = SV_EMPTY;
}

void ScriptVariable::clear(bool keepName) {
  if (!keepName) m_name.clear();
  m_metatable.clear();
  freeValue();
  // Children are released (and their script anchors cut) before the block.
  std::vector<ScriptVariable>().swap(m_children);
}

void ScriptVariable::freeValue() {
  // Swapping with a temporary gives the buffer back, whereas clear() could keep its capacity. The
  // boolean and number slots are left alone.
  std::string().swap(m_text);
  std::u16string().swap(m_wtext);
}

void ScriptVariable::setChanged(bool on) {
  if (on) m_flags |= SV_FLAG_CHANGED;
  else m_flags &= ~SV_FLAG_CHANGED;
}

// ---- values ------------------------------------------------------------

void ScriptVariable::setBool(bool value) {
  freeValue();
  m_type = SV_BOOLEAN;
  m_bool = value;
}

void ScriptVariable::setNumber(float value) {
  freeValue();
  m_type = SV_NUMBER;
  m_number = value;
}

void ScriptVariable::setString(const char* text) {
  // The copy comes before freeValue because text may point into this cell's own m_text, as when a
  // cell is set from its own stringValue().
  std::string copy = text ? text : "";
  freeValue();
  m_type = SV_STRING;
  m_text = std::move(copy);
}

void ScriptVariable::setWString(const char16_t* text) {
  std::u16string copy = text ? text : u"";
  freeValue();
  m_type = SV_WSTRING;
  m_wtext = std::move(copy);
}

// Takes the length from the string object, so embedded zero characters survive; setWString stops
// at the first one.
void ScriptVariable::setWStringFrom(const std::u16string& text) {
  std::u16string copy = text;
  freeValue();
  m_type = SV_WSTRING;
  m_wtext = std::move(copy);
}

int32_t ScriptVariable::textLength() const {
  if (m_type == SV_STRING) return int32_t(m_text.size());
  if (m_type == SV_WSTRING) return int32_t(m_wtext.size());
  return 0;
}

// Compares type and value only, never name, id, flags or children. Two arrays are therefore equal
// whatever they hold.
bool ScriptVariable::equals(const ScriptVariable& other) const {
  if (m_type != other.m_type) return false;
  switch (m_type) {
    case SV_BOOLEAN: return m_bool == other.m_bool;
    case SV_STRING: return m_text == other.m_text;
    case SV_WSTRING: return m_wtext == other.m_wtext;
    case SV_NUMBER: return m_number == other.m_number;
    default: return true;
  }
}

// A source named "a.b.hp" gives the name "hp". This cell's id, metatable, flags and children stay
// as they were.
void ScriptVariable::copyFrom(const ScriptVariable& source) {
  if (&source == this) return;
  size_t dot = source.m_name.rfind('.');
  m_name = dot == std::string::npos ? source.m_name : source.m_name.substr(dot + 1);
  freeValue();
  m_type = source.m_type;
  m_bool = source.m_bool;
  m_number = source.m_number;
  m_text = source.m_text;
  m_wtext = source.m_wtext;
}

void ScriptVariable::copyTreeFrom(const ScriptVariable& source) {
  if (&source == this) return;
  m_name = source.m_name;
  m_id = source.m_id;
  m_metatable = source.m_metatable;
  m_bool = source.m_bool;
  m_number = source.m_number;
  m_text = source.m_text;
  m_wtext = source.m_wtext;
  m_flags = source.m_flags;
  m_type = source.m_type;
  // With five old children and three in the source, the last two are destroyed here and the other
  // three are overwritten in the loop.
  resizeChildren(source.childCount());
  for (size_t i = 0; i < m_children.size(); ++i) {
    // A kept cell stands for a new one: references to the old one are cut.
    m_children[i].releaseAnchor();
    m_children[i].copyTreeFrom(source.m_children[i]);
  }
}

// ---- conversions -------------------------------------------------------

std::string ScriptVariable::toString() const {
  switch (m_type) {
    case SV_EMPTY: return std::string();
    case SV_BOOLEAN: return m_bool ? "true" : "false";
    case SV_STRING: return m_text;
    case SV_WSTRING: return toNarrow(m_wtext);
    // Always six decimals, so 1.5 becomes "1.500000".
    case SV_NUMBER: return formatText(127, "%f", double(m_number));
    default: return variableTypeName(m_type);
  }
}

std::u16string ScriptVariable::toWString() const {
  if (m_type == SV_WSTRING) return m_wtext;
  return toWide(toString());
}

bool ScriptVariable::toBool() const {
  switch (m_type) {
    case SV_BOOLEAN: return m_bool;
    case SV_STRING:
    case SV_WSTRING: {
      std::string text = toString();
      // Only the exact texts "0" and "false" are false; an empty text, "False" and "0.000000" are
      // all true.
      return text != "0" && text != "false";
    }
    case SV_NUMBER: return m_number != 0.0f;
    default: return false;
  }
}

VariableRange ScriptVariable::toRange() const {
  VariableRange range;
  // Drawn before the type is looked at, so even a boolean or plain number uses up one draw.
  float r = float(randomUnit());
  switch (m_type) {
    case SV_BOOLEAN:
      range.low = range.high = m_bool ? 1.0f : 0.0f;
      range.value = range.low;
      return range;
    case SV_NUMBER:
      range.low = range.high = range.value = m_number;
      return range;
    case SV_STRING:
    case SV_WSTRING: break;
    default:
      // Both bounds are still 0 here, so cells without a usable value give 0.
      range.value = range.low + r * (range.high - range.low);
      return range;
  }
  std::string text = toString();
  if (text.size() > 127) text.resize(127);
  bool randomSign = false;
  if (!text.empty() && text[0] == '#') {
    text.erase(0, 1);
    randomSign = true;
  }
  // For "#2;6" the '#' is already gone, so low is 2 and high is 6; with r at 0.25 the value is 3.
  // The bounds are not put in order, so "6;2" keeps low at 6.
  size_t split = text.find(';');
  if (split != std::string::npos) {
    range.low = parseNumber(text.substr(0, split).c_str());
    range.high = parseNumber(text.substr(split + 1).c_str());
  } else {
    range.low = range.high = parseNumber(text.c_str());
  }
  range.value = range.low + r * (range.high - range.low);
  // Remainders 51 to 99 flip the sign. All three numbers change together, so 2, 6 and 3 become -2,
  // -6 and -3, and low is then the greater bound.
  if (randomSign && platform::rand() % 100 > 50) {
    range.low = -range.low;
    range.high = -range.high;
    range.value = -range.value;
  }
  return range;
}

// ---- children ----------------------------------------------------------

void ScriptVariable::growForOneMore() {
  // Reserving here fixes the growth steps at 1, 2, 4, 8 instead of leaving them to the library.
  // After an exact resize to 5, the next append goes to 10.
  if (m_children.size() == m_children.capacity()) {
    size_t capacity = m_children.capacity() ? m_children.capacity() : 1;
    while (capacity < m_children.size() + 1) capacity *= 2;
    m_children.reserve(capacity);
  }
}

// The returned reference holds only until this cell's children grow or are resized. Names are not
// checked for duplicates, and findChild returns the first match.
ScriptVariable& ScriptVariable::appendChild(const char* name, int32_t id) {
  growForOneMore();
  m_children.emplace_back(name, id);
  return m_children.back();
}

ScriptVariable& ScriptVariable::adoptChild(ScriptVariable&& cell) {
  growForOneMore();
  m_children.push_back(std::move(cell));
  return m_children.back();
}

void ScriptVariable::resizeChildren(int32_t n) {
  if (n < 0) n = 0;
  if (size_t(n) == m_children.size()) return;
  if (size_t(n) > m_children.capacity()) m_children.reserve(size_t(n));
  m_children.resize(size_t(n));
}

ScriptVariable* ScriptVariable::findChild(const std::string& name) {
  for (auto& c : m_children) {
    if (c.m_name == name) return &c;
  }
  return nullptr;
}

int32_t ScriptVariable::width() const {
  if (m_type == SV_ARRAY) return 1;
  if (m_type == SV_2D_ARRAY) return childCount();
  return 0;
}

int32_t ScriptVariable::height() const {
  if (m_type == SV_ARRAY) return childCount();
  // Children of a 2d-array are its columns and the first one speaks for all: three columns with
  // four cells in the first give width 3 and height 4.
  if (m_type == SV_2D_ARRAY) return m_children.empty() ? 0 : m_children[0].childCount();
  return 0;
}

int32_t ScriptVariable::descendantCount() const {
  int32_t n = 0;
  for (const auto& c : m_children) n += 1 + c.descendantCount();
  return n;
}

// Counts this cell as well as those below it, unlike descendantCount, which leaves the cell itself
// out.
int32_t ScriptVariable::changedCount() const {
  int32_t n = isChanged() ? 1 : 0;
  for (const auto& c : m_children) n += c.changedCount();
  return n;
}

// ---- navigation --------------------------------------------------------

ScriptVariable* ScriptVariable::childAt(ScriptVariable* cell, int32_t i) {
  if (!cell) {
    reportVariableError(cell, "Request variable object at NULL ptr");
    return nullptr;
  }
  if (!cell->hasIndex(i)) {
    reportVariableError(cell, "Cannot find variable by index [%i]", i);
    return nullptr;
  }
  // Index 1 is slot 0. The pointer goes stale once the parent's child vector reallocates.
  return &cell->m_children[size_t(i - 1)];
}

namespace {

// The first name of a dotted path and the rest after its '.' (null when the
// name is the last one).
const char* splitFirst(const char* path, std::string& name) {
  const char* dot = std::strchr(path, '.');
  if (!dot) {
    name.assign(path);
    return nullptr;
  }
  name.assign(path, size_t(dot - path));
  // "a.b.c" gives "a" and "b.c". A trailing dot, as in "a.", leaves an empty but non-null rest, so
  // a child with an empty name is looked up next.
  return dot + 1;
}

}  // namespace

bool ScriptVariable::test(const ScriptVariable* cell, const char* path) {
  if (!path) return reportVariableError(cell, "Requested TEST pattern has NULL ptr");
  if (!cell) return reportVariableError(cell, "Requested TEST variable object at NULL ptr");
  std::string name;
  const char* rest = path;
  while (rest) {
    rest = splitFirst(rest, name);
    const ScriptVariable* next = nullptr;
    // The path starts at the children, so the starting cell's own name is not part of it.
    for (const auto& c : cell->m_children) {
      if (c.m_name == name) {
        next = &c;
        break;
      }
    }
    if (!next) return false;
    cell = next;
  }
  return true;
}

ScriptVariable* ScriptVariable::findByPath(ScriptVariable* cell, const char* path) {
  if (!cell) {
    reportVariableError(cell, "Requested variable object has NULL ptr");
    return nullptr;
  }
  if (!path) {
    reportVariableError(cell, "Then variable name pattern is NULL");
    return nullptr;
  }
  std::string name;
  const char* rest = splitFirst(path, name);
  ScriptVariable* next = cell->findChild(name);
  ScriptVariable* found = next;
  if (next && rest) found = findByPath(next, rest);
  // Each level of the recursion reports its own failure. If only c is missing from "a.b.c", three
  // reports appear, for "c", "b.c" and "a.b.c", the innermost first.
  if (!found) reportVariableError(cell, "Variable path [%s] is invalid", path);
  return found;
}

bool ScriptVariable::createPath(ScriptVariable* cell, const char* path) {
  if (!cell || !path) return false;
  std::string name;
  const char* rest = path;
  while (rest) {
    rest = splitFirst(rest, name);
    // Cut before the lookup, so the same overlong name finds the cell made for it earlier instead
    // of adding another.
    if (name.size() > kVariablePathMax) name.resize(kVariablePathMax);
    ScriptVariable* next = cell->findChild(name);
    if (!next) {
      // Appending may move the children of cell but not cell itself, which lives in its parent's
      // vector, so the walk can go on. Cells that already exist keep their type and value.
      next = &cell->appendChild(name.c_str(), 0);
      next->m_type = SV_ARRAY;
    }
    cell = next;
  }
  return true;
}
