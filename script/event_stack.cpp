#include "script/event_stack.h"

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/record_refusal.h"
#include "core/log.h"
#include "platform/text.h"
#include "script/script_errors.h"

namespace {

std::string layerName(const char* name) {
  std::string s = name ? name : "";
  if (s.size() > EventStack::kNameMax) s.resize(EventStack::kNameMax);
  return platform::lowerAnsi(s);
}

bool isTopLayerName(const std::string& name) { return !name.empty() && name[0] == '$'; }

}  // namespace

int EventStack::find(const std::string& lowerName) const {
  for (size_t i = 0; i < m_layers.size(); ++i) {
    if (m_layers[i].name == lowerName) return int(i);
  }
  return -1;
}

ScriptEventTable& EventStack::tableFor(size_t index, ScriptEventTable& active) {
  return index + 1 == m_layers.size() ? active : m_layers[index + 1].saved;
}

bool EventStack::push(ScriptEventTable& active, const char* name) {
  const std::string key = layerName(name);
  const int existing = find(key);
  if (existing >= 0) {
    m_layers[size_t(existing)].flags &= ~kPopped;
    return true;
  }
  size_t place = m_layers.size();
  if (!isTopLayerName(key)) {
    for (size_t i = 0; i < m_layers.size(); ++i) {
      if (isTopLayerName(m_layers[i].name)) {
        place = i;
        break;
      }
    }
  }
  Layer layer;
  layer.name = key;
  layer.saved = place == m_layers.size() ? active : m_layers[place].saved;
  m_layers.insert(m_layers.begin() + std::ptrdiff_t(place), std::move(layer));
  return true;
}

bool EventStack::setEvent(ScriptEventTable& active, const char* name, int event,
                          const char* handler, const EventOwner& owner) {
  const std::string key = layerName(name);
  const int index = find(key);
  if (index < 0) return reportScriptError("set_event(): Unknown events stack for %s", key.c_str());
  return tableFor(size_t(index), active).set(event, handler ? handler : "", owner);
}

bool EventStack::pop(ScriptEventTable& active, const char* name) {
  const std::string key = layerName(name);
  const int index = find(key);
  if (index < 0) return reportScriptError("pop(): Unknown events stack for %s", key.c_str());
  m_layers[size_t(index)].flags |= kPopped;
  while (!m_layers.empty() && (m_layers.back().flags & kPopped)) {
    active = m_layers.back().saved;
    m_layers.pop_back();
  }
  return true;
}

void EventStack::clearBase(ScriptEventTable& active) {
  if (m_layers.empty()) active.clear();
  else m_layers.front().saved.clear();
}

void EventStack::moveTo(EventStack& other, const ScriptEventTable& active,
                        ScriptEventTable& otherActive) {
  otherActive = active;
  other.m_layers = m_layers;
  clear();
}

void EventStack::copyTo(const ScriptEventTable& active, EventStack& other,
                        ScriptEventTable& otherActive) const {
  otherActive = active;
  other.m_layers = m_layers;
}

void EventStack::dump(const ScriptEventTable& active) const {
  auto line = [](const std::string& name, const ScriptEventTable& table) {
    std::string text = name + "[ ";
    for (int e = 0; e < ScriptEventTable::kSlots; ++e) {
      if (table.isEmpty(e)) continue;
      text += std::string(scriptEventName(e)) + "=\"" + table.get(e) + "\" ";
    }
    logInfo("%s]", text.c_str());
  };
  for (const Layer& layer : m_layers) line(layer.name, layer.saved);
  line("top", active);
}

int32_t EventStack::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(uint32_t(m_layers.size()));
  for (const Layer& layer : m_layers) {
    w.text16(layer.name).u32(layer.flags);
    if (!w) break;
    w.add(layer.saved.write(stream));
  }
  return w.result();
}

int32_t EventStack::read(DataStream& stream) {
  clear();
  FieldReader r(stream);
  uint32_t n = 0;
  // A layer is at least its name's count, its flags and 26 empty names.
  r.count(n, kStoredLayerMinBytes);
  if (!r) logError("Event stack block is truncated or holds an invalid layer count");
  for (uint32_t i = 0; r && i < n; ++i) {
    Layer layer;
    r.add(readStoredName16(stream, layer.name, kNameMax, "event layer name", "event stack"));
    if (!r) break;
    r.field("flags").u32(layer.flags);
    if (!r) {
      logError("Can't load saved game section [event stack]: layer [%s]: %s", layer.name.c_str(),
               readFault(r).c_str());
      break;
    }
    r.add(layer.saved.read(stream, "event stack"));
    if (!r) break;
    m_layers.push_back(std::move(layer));
  }
  return r.result();
}
