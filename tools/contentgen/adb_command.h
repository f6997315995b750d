// The content writer's animation-rules command:
//   contentgen adb RULES.txt FILE.adb [--animations DIR]
// writes an ".adb" file from a readable rules description; the engine only
// reads compiled rules. With DIR the sequences' animations are read from
// the ".ani4" files there ("DIR/NAME.ani4"), so the entries take their
// durations and looping flags. Lines:
//   name NAME
// the rules' name (1 to 127 characters; without it the file's name
// without its extension), and one line per rule:
//   rule TABLE STANCE MOVEMENT DIRECTION ACTION LOOK SEQUENCE...
// TABLE is 0 to 4; each of the five masks is "*" (every value) or value
// names joined by commas ("stand,stand_item"); the rest of the line is the
// sequence text, compiled by the engine's sequence parser (animations
// that are not at hand count as one second long and play once). "#" starts a comment.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class AnimCtrlRulesData;

// True for a path that names a rules file (extension ".adb").
bool isRulesFile(const std::string& path);

// Parses a rules description into `rules` (named `defaultName` unless a
// "name" line says otherwise); false after the first refused line,
// reported on `err` with its number.
bool parseRulesDescription(const std::string& text, const std::string& label,
                           const std::string& defaultName, AnimCtrlRulesData& rules,
                           std::ostream& err);

// The command with its arguments (the command word first); the process
// exit code: 2 for a usage error, 1 when a file cannot be read, parsed or
// written.
int adbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
