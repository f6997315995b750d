// The line syntax of the configuration text form (INI), shared by the
// configuration store's parser and the build tool that packs the built-in
// default configuration. Depends on nothing but the standard library.
#pragma once

#include <string>

enum class IniLineKind {
  Blank,        // empty after leading blanks, tabs, CR and LF
  Comment,      // first non-blank character ';': value, the stored form
  Category,     // "[name]": name
  BadCategory,  // '[' without a closing bracket
  Variable,     // "key = value": name and value
  NoOperator,   // no '=' in the line's first 1023 characters
  OpenQuote,    // a quoted value without its closing quote: name only
};

struct IniLine {
  IniLineKind kind = IniLineKind::Blank;
  std::string name;
  std::string value;
};

// Longest category name and part of a line searched for '='.
constexpr size_t kIniScanLimit = 1023;

// Classifies one raw line. A comment's value is the line as a comment is
// stored: from its semicolon on, ended by CR LF. A key ends before the '=' (blanks and tabs in
// front of it dropped); a value starts after the blanks and tabs behind it
// and either runs between double quotes or ends at its first blank or tab.
IniLine scanIniLine(const std::string& raw);
