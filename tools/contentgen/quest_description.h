// The readable description of a quest package (".quest"), read by
// "contentgen quest" and printed by "contentgen describe FILE.quest":
//   quest NAME                  a quest (at most 127 bytes)
//   event NAME                  an event of the last quest (at most 63 bytes)
//   call CALL                   a call of the last event
//   group [OBJECT ...]          an action group of the last quest for the
//                               objects named (at most 127 bytes each)
//   action NAME                 an action of the last group (at most 63 bytes)
//   case NAME                   a case of the last action (at most 63 bytes)
//   rule [CALL]                 opens a rule line of the last case with its
//   or [CALL]                   first test (the two words are the same)
//   and CALL                    adds a test to the last rule line
//   do CALL                     a command of the last case
// CALL is FUNCTION MODULE [ARG1 [ARG2 [ARG3]]]: the function without its
// "quest_" prefix (at most 63 bytes), the module (at most 127 bytes) and up
// to three arguments. Words are separated by blanks; "-" stands for an empty
// text (an absent argument); a word in double quotes may hold blanks, a lone
// "-" or "#", with \" and \\ inside. A case passes when any of its rule
// lines has all its tests true. Lines starting with "#" and empty lines are
// skipped. The writer stores a group's objects and actions in byte order;
// everything else keeps the order of its lines.
#pragma once

#include <ostream>
#include <string>

#include "logic/quest_data.h"

// False (reported on `err` with `label` and the line number) on a refused
// line: an unknown statement, a statement before what it belongs to, a text
// longer than its field, an object or an action given twice in a group, too
// many arguments, a control character or an unclosed quote.
bool parseQuestDescription(const std::string& text, const std::string& label, QuestPackage& out,
                           std::ostream& err);
// The description of a read package; parsing it gives the same package
// back when no text holds a control character (shown as "?").
void describeQuestPackage(const QuestPackage& package, std::ostream& out);
