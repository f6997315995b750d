// The stream form of script variable cells: whole trees (a record per cell,
// depth first) and changed-only records addressed by dotted path. Cells come
// from files and saved games, so every count, type and depth is checked
// before it is used.
#include <cstring>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "script/script_variable.h"

namespace {

// Smallest cell record: name and metatable lengths, type, id, child count.
constexpr int32_t kMinRecordSize = 2 + 2 + 4 + 4 + 4;

// A text with its u16 length; a longer text is cut to fit, with a warning.
FieldWriter& writeText16(FieldWriter& w, const std::string& text) {
  if (!w) return w;
  if (text.size() > kVariableTextMax) {
    logWarning("Script variable text of %u bytes cut to %u", unsigned(text.size()),
               unsigned(kVariableTextMax));
    return w.text16(text.substr(0, kVariableTextMax));
  }
  return w.text16(text);
}

// A u16 character count and UTF-16LE characters; cut like narrow texts.
FieldWriter& writeWide16(FieldWriter& w, const std::u16string& text) {
  if (!w) return w;
  size_t count = text.size();
  if (count > kVariableTextMax) {
    logWarning("Script variable text of %u characters cut to %u", unsigned(count),
               unsigned(kVariableTextMax));
    count = kVariableTextMax;
  }
  std::string bytes(count * 2, '\0');
  for (size_t i = 0; i < count; ++i) {
    bytes[2 * i] = char(text[i] & 0xFF);
    bytes[2 * i + 1] = char(text[i] >> 8);
  }
  return w.u16(uint16_t(count)).bytes(bytes.data(), int32_t(bytes.size()));
}

FieldReader& readWide16(FieldReader& r, std::u16string& out) {
  uint16_t count = 0;
  r.u16(count);
  if (!r) return r;
  if (int32_t(count) * 2 > r.remaining()) return r.fail();
  std::string bytes(size_t(count) * 2, '\0');
  if (count) r.bytes(&bytes[0], int32_t(bytes.size()));
  if (!r) return r;
  out.assign(count, u'\0');
  for (size_t i = 0; i < count; ++i) {
    out[i] = char16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
  }
  return r;
}

// Metatable, type, id and value of a record.
FieldWriter& writeBody(const ScriptVariable& cell, FieldWriter& w) {
  writeText16(w, cell.metatable()).u32(uint32_t(cell.type())).i32(int32_t(cell.id()));
  switch (cell.type()) {
    case SV_BOOLEAN: w.flag8(cell.boolValue()); break;
    case SV_STRING: writeText16(w, cell.stringValue()); break;
    case SV_WSTRING: writeWide16(w, cell.wstringValue()); break;
    case SV_NUMBER: w.f32(cell.numberValue()); break;
    default: break;
  }
  return w;
}

}  // namespace

int32_t ScriptVariable::write(DataStream& stream, bool changedOnly, std::string& path) const {
  FieldWriter w(stream);
  if (!changedOnly) {
    writeText16(w, m_name);
    writeBody(*this, w).u32(uint32_t(m_children.size()));
    for (const auto& c : m_children) {
      if (!w) break;
      w.add(c.write(stream, false, path));
    }
    return w.result();
  }
  size_t mark = path.size();
  if (m_name != "root") {
    if (!path.empty()) path += '.';
    path += m_name;
    if (path.size() > kVariablePathMax) path.resize(kVariablePathMax);
  }
  if (isChanged()) {
    if (path.empty()) {
      path.resize(mark);
      logError("Can't write changed variable [%s]: it has no path", m_name.c_str());
      return -1;
    }
    writeText16(w, path);
    if (!writeBody(*this, w)) {
      path.resize(mark);
      return w.result();
    }
  }
  for (const auto& c : m_children) {
    w.add(c.write(stream, true, path));
    if (!w) break;
  }
  path.resize(mark);
  return w.result();
}

int32_t ScriptVariable::readValue(DataStream& stream) {
  FieldReader r(stream);
  std::string metatable;
  r.text16(metatable);
  if (!r) return r.result();
  m_metatable = std::move(metatable);
  uint32_t type = 0;
  int32_t id = 0;
  r.u32(type);
  if (!r) return r.result();
  if (type >= kScriptVariableTypeCount) {
    logError("Invalid type %u of script variable [%s]", type, m_name.c_str());
    return -1;
  }
  r.i32(id);
  if (!r) return r.result();
  m_id = id;
  // A changed cell keeps its value: the bytes are read past.
  bool keep = isChanged();
  switch (type) {
    case SV_BOOLEAN: {
      bool b = false;
      if (r.flag8(b) && !keep) setBool(b);
      break;
    }
    case SV_STRING: {
      std::string text;
      if (r.text16(text) && !keep) setString(text);
      break;
    }
    case SV_WSTRING: {
      std::u16string text;
      if (readWide16(r, text) && !keep) setWStringFrom(text);
      break;
    }
    case SV_NUMBER: {
      float f = 0.0f;
      if (r.f32(f) && !keep) setNumber(f);
      break;
    }
    default:
      if (!keep) freeValue();
      m_type = type;
      break;
  }
  return r.result();
}

int32_t readVariableTreeAt(ScriptVariable& cell, DataStream& stream, int depth) {
  FieldReader r(stream);
  cell.m_type = SV_INVALID;
  std::string name;
  r.text16(name);
  if (!r) return r.result();
  cell.m_name = std::move(name);
  r.add(cell.readValue(stream));
  uint32_t count = 0;
  r.u32(count);
  if (!r) return r.result();
  // Children are sized from the count, so it must fit the bytes left.
  if (count > uint32_t(r.remaining() / kMinRecordSize)) {
    logError("Invalid child count %u of script variable [%s]", count, cell.m_name.c_str());
    return -1;
  }
  if (count && depth >= kVariableMaxDepth) {
    logError("Script variable tree deeper than %i levels at [%s]", kVariableMaxDepth,
             cell.m_name.c_str());
    return -1;
  }
  cell.resizeChildren(int32_t(count));
  for (auto& c : cell.m_children) {
    r.add(readVariableTreeAt(c, stream, depth + 1));
    if (!r) break;
  }
  return r.result();
}

int32_t readVariableTree(ScriptVariable& cell, DataStream& stream) {
  return readVariableTreeAt(cell, stream, 0);
}
