// The readable description of one dialog (".dlg"), read by
// "contentgen dialog" and printed by "contentgen describe FILE.dlg":
//   label ID                        a label; its id is lower case, 1 to 127 bytes
//   phrase ID DELAY                 a phrase of the last label, DELAY seconds
//                                   after its last command ("#end" closes a label)
//   cmd DELAY KIND OBJECT [TEXT]    a command of the last phrase
//   skip DELAY KIND OBJECT [TEXT]   a command of the last phrase's skip program
// KIND is a command name ("camera", "voice", "anim", "face", "teleport",
// "hide", "show", "script", "look", "sound", "play", "stop", "reset"),
// OBJECT the object's name or "-" for none, and TEXT the rest of the line
// after the blanks that follow OBJECT, up to its last non-blank character
// (nothing: no text). Lines starting with "#" and empty lines are skipped.
// The labels are stored in byte order of their ids, as the engine's lookup
// needs; the phrases and commands keep the order of their lines.
#pragma once

#include <ostream>
#include <string>

#include "logic/dialog_package.h"

// False (reported on `err` with `label` and the line number) on a refused
// line: an unknown statement or command name, a phrase before any label, a
// command before any phrase, an upper-case or repeated label id.
bool parseDialogDescription(const std::string& text, const std::string& label,
                            DialogPackage& out, std::ostream& err);
// The description of a read package; parsing it gives the same package back
// when every kind has a name and no text holds a control character (shown
// as "?").
void describeDialogPackage(const DialogPackage& package, std::ostream& out);
