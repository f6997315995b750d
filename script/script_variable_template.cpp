// The data manager of one variable tree: its built-in defaults, the single
// file, variable resources attached by path, and the changed cells of saved
// games.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "core/record_refusal.h"
#include "files/file_database.h"
#include "platform/text.h"
#include "script/script_defaults.h"
#include "script/script_variables.h"

namespace {

// Smallest changed-cell record: path and metatable lengths, type, id.
constexpr int32_t kMinChangedRecord = 2 + 2 + 4 + 4;

// A dotted path of at most 1023 characters (u16 length and bytes).
FieldReader& readPath(FieldReader& r, std::string& out) { return r.text16(out, kVariablePathMax); }

// The tree of a domain's defaults block, unpacked into `unpacked`.
bool unpackDefaults(int domain, MemoryStream& unpacked) {
  MemoryStream packed;
  if (writeDefaultsBlock(domain, packed) <= 0) return false;
  packed.seekTo(0);
  if (!FileDatabase::readBlock(unpacked, packed, true)) return false;
  unpacked.seekTo(0);
  return true;
}

// The built-in block never changes while the program runs: it is unpacked
// and its tree read once, and every reset (each loaded game) copies that
// tree. A tree that cannot be read is not kept: `tree` is then null and the
// caller reads the bytes itself (and reports the failure) as before.
// False when the block cannot be unpacked; a later call tries again.
struct BuiltinDefaults {
  std::string bytes;
  std::unique_ptr<ScriptVariable> tree;
};

bool builtinDefaults(int domain, const BuiltinDefaults*& out) {
  static std::mutex lock;
  static BuiltinDefaults slots[2];
  static bool ready[2] = {false, false};
  const int slot = domain == 1 ? 1 : 0;
  std::lock_guard<std::mutex> guard(lock);
  if (!ready[slot]) {
    MemoryStream unpacked;
    if (!unpackDefaults(slot, unpacked)) return false;
    BuiltinDefaults& d = slots[slot];
    d.bytes.assign(reinterpret_cast<const char*>(unpacked.buffer()), size_t(unpacked.size()));
    // Read as readSingleFile reads it into a fresh root.
    auto tree = std::make_unique<ScriptVariable>();
    tree->initNamed(nullptr, 0);
    MemoryStream bytes(d.bytes.data(), int32_t(d.bytes.size()));
    if (readVariableTree(*tree, bytes) >= 0) {
      d.tree = std::move(tree);
      std::string().swap(d.bytes);  // the tree is all that is read from now on
    }
    ready[slot] = true;
  }
  out = &slots[slot];
  return true;
}

}  // namespace

bool ScriptVariableTemplate::rootCreated() const {
  return m_root || logError("[%s] data not created", title());
}

ScriptVariable& ScriptVariableTemplate::ensureRoot() {
  if (!m_root) m_root = std::make_unique<ScriptVariable>("root", 0);
  return *m_root;
}

bool ScriptVariableTemplate::loadEmbeddedDefaults() {
  // A tree that cannot be read is a failure, not a half-filled success.
  if (defaultsBlockReplaced(domain())) {
    MemoryStream unpacked;
    if (!unpackDefaults(domain(), unpacked)) return false;
    return readSingleFile(unpacked, title(), 0) >= 0;
  }
  const BuiltinDefaults* builtin = nullptr;
  if (!builtinDefaults(domain(), builtin)) return false;
  if (builtin->tree) {
    ensureRoot().copyTreeFrom(*builtin->tree);
    return true;
  }
  MemoryStream bytes(builtin->bytes.data(), int32_t(builtin->bytes.size()));
  return readSingleFile(bytes, title(), 0) >= 0;
}

int32_t ScriptVariableTemplate::readSingleFile(MemoryStream& stream, const char* name, int mode) {
  if (mode) return -1;
  ScriptVariable& root = ensureRoot();
  // A fresh tree has nothing changed, the root included (a changed root
  // would make every later save of the changed cells fail).
  root.initNamed(nullptr, 0);
  int32_t n = readVariableTree(root, stream);
  if (n < 0) logError("Can't read single-file variables [%s] data", name ? name : "");
  return n;
}

int32_t ScriptVariableTemplate::writeSinglePackage(DataStream& stream, const char* name) {
  if (!m_root) {
    logError("Can't write single data package to %s: Create first", name ? name : "");
    return -1;
  }
  stream.reserve(64 * m_root->descendantCount());
  return m_root->write(stream);
}

int32_t ScriptVariableTemplate::readResource(DataStream& stream, const char* name, bool update) {
  std::string resource = name ? name : "";
  FieldReader r(stream);
  std::string attach;
  if (!readPath(r, attach)) {
    logError("Can't read script variables data from variable resource [%s]", resource.c_str());
    return r.result();
  }
  attach = platform::lowerAnsi(attach);
  ScriptVariable scratch;
  if (!r.add(readVariableTree(scratch, stream))) {
    logError("Can't read script variables data from variable resource [%s]", resource.c_str());
    return r.result();
  }
  ScriptVariable& root = ensureRoot();
  bool rename = resource.compare(0, 2, "%%") == 0;
  if (rename) {
    attach.resize(attach.size() > resource.size() ? attach.size() - resource.size() : 0);
    attach += resource.substr(2);
    scratch.setName(resource.substr(2));
  }
  if (!mapVariables(&root, attach.c_str(), scratch, update, true, rename)) {
    logError("Fail, while attach variable [%s] data", scratch.name().c_str());
    return -1;
  }
  return r.result();
}

bool mapVariables(ScriptVariable* target, const char* path, ScriptVariable& source, bool update,
                  bool navigate, bool rename) {
  std::string pathText = path ? path : "";
  std::string label = pathText.empty() ? source.name() : pathText;
  if (navigate) {
    if (!ScriptVariable::test(target, pathText.c_str())) {
      ScriptVariable::createPath(target, pathText.c_str());
    }
    ScriptVariable* found = ScriptVariable::findByPath(target, pathText.c_str());
    if (!found) return reportVariableError(target, "Can't find node [%s]", label.c_str());
    target = found;
    if (!rename) pathText.clear();
  }
  if (update) {
    if (!target->isChanged() && !target->equals(source)) {
      logInfo("Update variable value [%s]", label.c_str());
      target->freeValue();
      target->copyFrom(source);
      target->setChanged(false);
    }
    for (auto& child : source.children()) {
      if (!mapVariables(target, child.name().c_str(), child, true, true, false)) {
        logError("Fail map variable [%s]", (label + "." + child.name()).c_str());
        return false;
      }
    }
    return true;
  }
  bool result = true;
  if (rename) {
    target->copyFrom(source);
    if (source.type() <= SV_INVALID && target->childCount()) target->resizeChildren(0);
    for (auto& child : source.children()) {
      if (ScriptVariable* same = target->findChild(child.name())) {
        std::string deeper = pathText + "." + child.name();
        if (!mapVariables(same, deeper.c_str(), child, false, false, true)) result = false;
      } else {
        ScriptVariable& added = target->appendChild(nullptr, 0);
        added.copyFrom(child);
        added.children() = std::move(child.children());
      }
    }
  } else if (target->childCount()) {
    for (auto& child : source.children()) {
      if (target->findChild(child.name())) {
        logError("Duplicated %s var %s", pathText.c_str(), child.name().c_str());
        result = false;
        continue;
      }
      target->adoptChild(std::move(child));
    }
  } else {
    target->copyFrom(source);
    target->children() = std::move(source.children());
  }
  source.children().clear();
  return result;
}

int32_t ScriptVariableTemplate::saveChanged(DataStream& stream) {
  if (!rootCreated()) return -1;
  FieldWriter w(stream);
  if (!w.u32(uint32_t(m_root->changedCount()))) return w.result();
  std::string path;
  w.add(m_root->write(stream, true, path));
  return w.result();
}

int32_t ScriptVariableTemplate::restoreChanged(DataStream& stream) {
  if (!rootCreated()) return -1;
  FieldReader r(stream);
  uint32_t count = 0;
  if (!r.field("count").u32(count)) {
    logError("Can't load saved game section [script variables]: %s", readFault(r).c_str());
    return r.result();
  }
  if (count > uint32_t(r.remaining() / kMinChangedRecord)) {
    logError("Invalid count %u of changed script variables", count);
    return -1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::string path;
    if (!readPath(r.field("path"), path)) {
      logError("Can't load saved game section [script variables]: changed variable [%u] of [%u]: %s",
               i + 1, count, readFault(r).c_str());
      return r.result();
    }
    RecordRefusal value;
    ScriptVariable* cell = nullptr;
    if (ScriptVariable::test(m_root.get(), path.c_str())) {
      cell = ScriptVariable::findByPath(m_root.get(), path.c_str());
    }
    if (cell) {
      cell->setChanged(false);
      r.add(cell->readValue(stream));
      if (r) cell->setChanged(true);
    } else {
      logWarning("Variable format changed: Ignoring deleted variable [%s]", path.c_str());
      ScriptVariable discarded;
      r.add(discarded.readValue(stream));
    }
    if (!r) {
      return value.refuse(r.result(),
                          "Can't load saved game section [script variables]: changed variable "
                          "[%s]: its value is broken",
                          path.c_str());
    }
  }
  return r.result();
}
