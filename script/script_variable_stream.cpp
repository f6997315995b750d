// The stream form of script variable cells: whole trees (a record per cell,
// depth first) and changed-only records addressed by dotted path. Cells come
// from files and saved games, so every count, type and depth is checked
// before it is used.
#include <cstring>

#include "core/data_stream.h"
#include "script/script_variable.h"

namespace {

// Smallest cell record: name and metatable lengths, type, id, child count.
constexpr int32_t kMinRecordSize = 2 + 2 + 4 + 4 + 4;

int32_t writeText16(DataStream& stream, const std::string& text) {
  if (text.size() > kVariableTextMax) {
    logWarning("Script variable text of %u bytes cut to %u", unsigned(text.size()),
               unsigned(kVariableTextMax));
    return stream.writeString16(text.substr(0, kVariableTextMax));
  }
  return stream.writeString16(text);
}

int32_t writeWide16(DataStream& stream, const std::u16string& text) {
  size_t count = text.size();
  if (count > kVariableTextMax) {
    logWarning("Script variable text of %u characters cut to %u", unsigned(count),
               unsigned(kVariableTextMax));
    count = kVariableTextMax;
  }
  int32_t total = 0;
  if (!addCount(total, stream.writeValue(uint16_t(count)))) return total;
  std::string bytes(count * 2, '\0');
  for (size_t i = 0; i < count; ++i) {
    bytes[2 * i] = char(text[i] & 0xFF);
    bytes[2 * i + 1] = char(text[i] >> 8);
  }
  if (count) addCount(total, stream.writeExact(bytes.data(), int32_t(bytes.size())));
  return total;
}

int32_t readWide16(DataStream& stream, std::u16string& out) {
  uint16_t count = 0;
  if (stream.readValue(count) < 0) return -1;
  if (int32_t(count) * 2 > stream.remaining()) return -1;
  std::string bytes(size_t(count) * 2, '\0');
  if (count && stream.readExact(&bytes[0], int32_t(bytes.size())) < 0) return -1;
  out.assign(count, u'\0');
  for (size_t i = 0; i < count; ++i) {
    out[i] = char16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
  }
  return 2 + int32_t(bytes.size());
}

// Metatable, type, id and value of a record.
int32_t writeBody(const ScriptVariable& cell, DataStream& stream) {
  int32_t total = 0;
  if (!addCount(total, writeText16(stream, cell.metatable()))) return total;
  if (!addCount(total, stream.writeValue(uint32_t(cell.type())))) return total;
  if (!addCount(total, stream.writeValue(int32_t(cell.id())))) return total;
  switch (cell.type()) {
    case SV_BOOLEAN: addCount(total, stream.writeValue(uint8_t(cell.boolValue() ? 1 : 0))); break;
    case SV_STRING: addCount(total, writeText16(stream, cell.stringValue())); break;
    case SV_WSTRING: addCount(total, writeWide16(stream, cell.wstringValue())); break;
    case SV_NUMBER: addCount(total, stream.writeValue(cell.numberValue())); break;
    default: break;
  }
  return total;
}

}  // namespace

int32_t ScriptVariable::write(DataStream& stream, bool changedOnly, std::string& path) const {
  int32_t total = 0;
  if (!changedOnly) {
    if (!addCount(total, writeText16(stream, m_name))) return total;
    if (!addCount(total, writeBody(*this, stream))) return total;
    if (!addCount(total, stream.writeValue(uint32_t(m_children.size())))) return total;
    for (const auto& c : m_children) {
      if (!addCount(total, c.write(stream, false, path))) return total;
    }
    return total;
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
    if (!addCount(total, writeText16(stream, path)) || !addCount(total, writeBody(*this, stream))) {
      path.resize(mark);
      return total;
    }
  }
  for (const auto& c : m_children) {
    if (!addCount(total, c.write(stream, true, path))) break;
  }
  path.resize(mark);
  return total;
}

int32_t ScriptVariable::readValue(DataStream& stream) {
  int32_t total = 0;
  std::string metatable;
  if (!addCount(total, stream.readString16(metatable))) return total;
  m_metatable = std::move(metatable);
  uint32_t type = 0;
  int32_t id = 0;
  if (!addCount(total, stream.readValue(type))) return total;
  if (type >= kScriptVariableTypeCount) {
    logError("Invalid type %u of script variable [%s]", type, m_name.c_str());
    return -1;
  }
  if (!addCount(total, stream.readValue(id))) return total;
  m_id = id;
  bool keep = isChanged();
  switch (type) {
    case SV_BOOLEAN: {
      uint8_t b = 0;
      if (!addCount(total, stream.readValue(b))) return total;
      if (!keep) setBool(b != 0);
      break;
    }
    case SV_STRING: {
      std::string text;
      if (!addCount(total, stream.readString16(text))) return total;
      if (!keep) setString(text);
      break;
    }
    case SV_WSTRING: {
      std::u16string text;
      if (!addCount(total, readWide16(stream, text))) return total;
      if (!keep) setWStringFrom(text);
      break;
    }
    case SV_NUMBER: {
      float f = 0.0f;
      if (!addCount(total, stream.readValue(f))) return total;
      if (!keep) setNumber(f);
      break;
    }
    default:
      if (!keep) freeValue();
      m_type = type;
      break;
  }
  return total;
}

int32_t readVariableTreeAt(ScriptVariable& cell, DataStream& stream, int depth) {
  int32_t total = 0;
  cell.m_type = SV_INVALID;
  std::string name;
  if (!addCount(total, stream.readString16(name))) return total;
  cell.m_name = std::move(name);
  if (!addCount(total, cell.readValue(stream))) return total;
  uint32_t count = 0;
  if (!addCount(total, stream.readValue(count))) return total;
  if (count > uint32_t(stream.remaining() / kMinRecordSize)) {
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
    if (!addCount(total, readVariableTreeAt(c, stream, depth + 1))) return total;
  }
  return total;
}

int32_t readVariableTree(ScriptVariable& cell, DataStream& stream) {
  return readVariableTreeAt(cell, stream, 0);
}
