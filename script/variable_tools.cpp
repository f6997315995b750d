#include "script/variable_tools.h"

#include <string>

#include "core/config_store.h"
#include "core/folders.h"
#include "core/path_table.h"
#include "core/xml_writer.h"
#include "script/script_variables.h"

namespace {

// The stylesheet that dumps name for viewing them in a browser.
const char* const kDumpStylesheet = "variables.xsl";

void addElement(XmlNode& parent, const ScriptVariable& cell) {
  XmlNode* node = parent.addChild("var");
  if (!node) return;
  for (const auto& c : cell.children()) addElement(*node, c);
  if (!cell.isEmpty()) {
    if (XmlNode* value = node->addChild("value")) value->setText("%s", cell.toString().c_str());
  }
  node->setAttribute("id", "%s", cell.name().c_str());
  node->setAttribute("metatable", "%s", cell.metatable().c_str());
  node->setAttribute("type", "%s", variableTypeName(cell.type()));
}

// Cell names come from scripts: as a file name the location keeps to its
// folder (no separators, drive colons or other characters a file name
// cannot hold).
std::string fileNameOf(std::string location) {
  for (char& c : location) {
    if (std::string("\\/:*?\"<>|").find(c) != std::string::npos || uint8_t(c) < 0x20) c = '_';
  }
  return location;
}

// Calls `visit(leaf, key)` for every cell without children, keyed by the
// prefix and the names from `cell` down.
template <typename Visit>
void forEachLeaf(ScriptVariable& cell, const std::string& key, Visit visit) {
  if (!cell.childCount()) {
    visit(cell, key);
    return;
  }
  for (auto& c : cell.children()) forEachLeaf(c, key + "." + c.name(), visit);
}

std::string keyOf(const ScriptVariable& cell, const char* prefix) {
  std::string p = prefix ? prefix : "";
  return p + (p.empty() ? "" : ".") + cell.name();
}

bool readTools(ConfigStore& store, const std::string& path) {
  if (store.readFile(path, false, false) < 0) {
    return logError("Failed read INI data from [%s]", path.c_str());
  }
  return true;
}

}  // namespace

void dumpVariable(ScriptVariable* cell, bool valueFile) {
  std::string location;
  if (!cell || !g_scriptVariables || !g_scriptVariables->pathOf(cell, location)) {
    logInfo("Could locate current variable");
    return;
  }
  logInfo("Dump script variable [%s]", cell->name().c_str());
  if (!g_paths) return;
  g_paths->set(PATH_VARIABLES_DUMP_NAME, fileNameOf(location));
  XmlDocument doc;
  if (XmlNode* root = doc.addRoot("globals")) addElement(*root, *cell);
  doc.write(true, g_paths->get(valueFile ? PATH_VARIABLES_VALUE_DUMP : PATH_VARIABLES_DUMP), "",
            kDumpStylesheet, nullptr);
}

bool toolsSave(ScriptVariable* cell, const char* section, const char* prefix) {
  if (!cell || !g_paths) return false;
  const std::string path = g_paths->get(PATH_TOOLS_INI);
  ConfigStore store;
  if (fileExists(path) && !readTools(store, path)) return false;
  ConfigCategory& category = store.category(section ? section : "");
  forEachLeaf(*cell, keyOf(*cell, prefix), [&](ScriptVariable& leaf, const std::string& key) {
    category.variable(key, 0).setText(leaf.toString());
  });
  if (store.writeFile(0, path) < 0) return logError("Failed write INI data to [%s]", path.c_str());
  return true;
}

bool toolsLoad(ScriptVariable* cell, const char* section, const char* prefix) {
  if (!cell || !g_paths) return false;
  const std::string path = g_paths->get(PATH_TOOLS_INI);
  if (!fileExists(path)) return false;
  ConfigStore store;
  if (!readTools(store, path)) return false;
  ConfigCategory& category = store.category(section ? section : "");
  forEachLeaf(*cell, keyOf(*cell, prefix), [&](ScriptVariable& leaf, const std::string& key) {
    ConfigVariable& variable = category.variable(key, 0);
    switch (leaf.type()) {
      case SV_BOOLEAN: {
        bool value = leaf.boolValue();
        variable.readBool(value, value);
        leaf.setBool(value);
        break;
      }
      case SV_STRING: {
        std::string value;
        variable.readString(value, leaf.stringValue());
        leaf.setString(value);
        break;
      }
      case SV_NUMBER: {
        float value = leaf.numberValue();
        variable.readFloat(value, value);
        leaf.setNumber(value);
        break;
      }
      default: break;
    }
  });
  return true;
}
