// The readable source form of variable trees. The built-in default trees are
// kept in it (script/defaults/*.vars) and compiled into their stream form at
// build time. The text is UTF-8; names and narrow texts become Windows-1251.
//
//   # a comment
//   <path> = <value>          sets the cell at a dotted path (made as needed)
//   table <path> <column>...  a "2d-array" at the path with these columns;
//     <row> <value>...        each following line is a row, one value per
//   end                       column, until "end"
//
// Values: true / false (boolean), a decimal number (number), "text" (string),
// L"text" (wstring), empty (an empty placeholder), [] (an array with no value
// of its own). Texts take the escapes \" \\ \n \r \t. A cell whose name is a
// positive decimal number gets it as its id, as list elements made by
// scripts do. Every other cell made on the way is an "array".
#pragma once

#include <string>

class ScriptVariable;

// Fills `root` (named "root", type "array") from the source text. False with
// "label:line: reason" in `error` at the first fault.
bool readVariableSource(const std::string& text, const std::string& label, ScriptVariable& root,
                        std::string& error);
