// The sorted variable set: lookup by bisection, creation at the sorted
// place, removal by prefix and the saved form (a count and whole cell trees).
// Saved sets are untrusted: the count must fit the bytes left, and a set
// saved out of order or with repeated names is put back in order.
#include "script/script_variable_set.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/record_refusal.h"

namespace {

// Smallest cell tree: name and metatable lengths, type, id, child count.
constexpr int32_t kVariableSetMinCell = 2 + 2 + 4 + 4 + 4;

bool variableSetNameBelow(const std::unique_ptr<ScriptVariable>& cell, std::string_view name) {
  return std::string_view(cell->name()) < name;
}

}  // namespace

size_t ScriptVariableSet::lowerBound(std::string_view name) const {
  auto it = std::lower_bound(m_variables.begin(), m_variables.end(), name, variableSetNameBelow);
  return size_t(it - m_variables.begin());
}

ScriptVariable* ScriptVariableSet::find(std::string_view name) const {
  const size_t at = lowerBound(name);
  if (at < m_variables.size() && m_variables[at]->name() == name) return m_variables[at].get();
  return nullptr;
}

ScriptVariable* ScriptVariableSet::get(std::string_view name) {
  const size_t at = lowerBound(name);
  if (at < m_variables.size() && m_variables[at]->name() == name) return m_variables[at].get();
  // The array and the cell are made before anything is stored, so a set
  // that cannot grow stays as it was.
  try {
    if (m_variables.size() == m_variables.capacity())
      m_variables.reserve(m_variables.empty() ? 1 : m_variables.capacity() * 2);
    auto cell = std::make_unique<ScriptVariable>();
    cell->setName(std::string(name));
    ScriptVariable* made = cell.get();
    m_variables.insert(m_variables.begin() + std::ptrdiff_t(at), std::move(cell));
    return made;
  } catch (const std::bad_alloc&) {
    logError("Out of memory for script variable [%.*s] of a variable set", int(name.size()),
             name.data());
    return nullptr;
  }
}

void ScriptVariableSet::removeByPrefix(const char* prefix) {
  const std::string_view head = prefix ? std::string_view(prefix) : std::string_view();
  size_t kept = 0;
  for (size_t i = 0; i < m_variables.size(); ++i) {
    const std::string& name = m_variables[i]->name();
    const bool remove = !name.empty() && name.compare(0, head.size(), head) == 0;
    if (remove) {
      m_variables[i].reset();
    } else {
      if (kept != i) m_variables[kept] = std::move(m_variables[i]);
      ++kept;
    }
  }
  m_variables.resize(kept);
}

void ScriptVariableSet::clear() {
  std::vector<std::unique_ptr<ScriptVariable>>().swap(m_variables);
}

int32_t ScriptVariableSet::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(uint32_t(m_variables.size()));
  for (const auto& cell : m_variables) {
    if (!w) break;
    w.add(cell->write(stream));
  }
  return w.result();
}

int32_t ScriptVariableSet::read(DataStream& stream) {
  clear();
  FieldReader r(stream);
  uint32_t n = 0;
  r.u32(n);
  if (!r) {
    logError("Can't read the count of a script variable set");
    return r.result();
  }
  // The array is sized from the count, so it must fit the bytes left.
  const int32_t left = r.remaining();
  if (left < 0 || n > uint32_t(left / kVariableSetMinCell)) {
    logError("Invalid script variable set count %u (%i bytes left)", n, left);
    return -1;
  }
  m_variables.reserve(n);
  // A cell that says why it is refused needs no second line.
  RecordRefusal refusal;
  for (uint32_t i = 0; i < n; ++i) {
    auto cell = std::make_unique<ScriptVariable>();
    r.add(readVariableTree(*cell, stream));
    if (!r) {
      refusal.refuse(r.result(), "Can't read script variable %u of %u of a variable set", i + 1,
                     n);
      clear();
      return r.result();
    }
    m_variables.push_back(std::move(cell));
  }
  restoreOrder();
  return r.result();
}

// Lookups bisect, so a damaged set (out of order, a name twice) would hide
// cells and let get() add a second cell of a name: the saved order is put
// right, and of a repeated name the first saved cell is kept.
void ScriptVariableSet::restoreOrder() {
  auto below = [](const std::unique_ptr<ScriptVariable>& a,
                  const std::unique_ptr<ScriptVariable>& b) { return a->name() < b->name(); };
  if (!std::is_sorted(m_variables.begin(), m_variables.end(), below)) {
    logWarning("Script variable set saved out of name order: sorted again");
    std::stable_sort(m_variables.begin(), m_variables.end(), below);
  }
  size_t kept = 0;
  for (size_t i = 0; i < m_variables.size(); ++i) {
    if (kept > 0 && m_variables[kept - 1]->name() == m_variables[i]->name()) {
      logWarning("Script variable [%s] saved twice in a variable set: the first is kept",
                 m_variables[i]->name().c_str());
      m_variables[i].reset();
      continue;
    }
    if (kept != i) m_variables[kept] = std::move(m_variables[i]);
    ++kept;
  }
  m_variables.resize(kept);
}
