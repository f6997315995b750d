// The content writer's screen-actions command:
//   contentgen actions SOURCE.txt FILE.as
// reads a screen-actions text (screens, their layers and the 256 rows of
// cells) with the engine's own text reader and writes the ".as" file with
// the engine's writer. A text the reader reports on is refused: a layer the
// engine would drop must not vanish from the written file unnoticed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The command with its arguments (the command word first); the process exit
// code: 2 for a usage error, 1 when the source cannot be read cleanly or the
// file cannot be written.
int actionsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
