// The content writer's quest commands:
//   contentgen quest SOURCE.txt OUT.quest
// writes a quest package from a readable description (quest_description.h)
// with the tool's own writer (quest_writer.h);
//   contentgen describe FILE.quest
// reads a ".quest" with the engine's reader and prints its description.
#pragma once

#include <ostream>
#include <string>
#include <vector>

bool isQuestFile(const std::string& path);
// The process exit codes: 2 for a usage error, 1 when the description or
// the file cannot be read or the file cannot be written.
int questCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int describeQuestCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);
