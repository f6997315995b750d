// Developer aids over script variables, reached from scripts: the XML dump of
// a subtree and the tools INI file ("tools.ini" in the per-user folder).
#pragma once

class ScriptVariable;

// Writes the subtree as XML into the folder ".log\var" of the per-user
// folder, named after the cell's location ("__value.xml" added with the
// flag). Nothing happens for a cell in neither tree.
void dumpVariable(ScriptVariable* cell, bool valueFile);

// Stores every leaf of the subtree as text under its dotted key (the prefix,
// then the names from this cell down) in a section of the tools INI file.
bool toolsSave(ScriptVariable* cell, const char* section, const char* prefix);
// Reads the boolean, string and number leaves back, each keeping its value
// when the file lacks its key. False without the file.
bool toolsLoad(ScriptVariable* cell, const char* section, const char* prefix);
