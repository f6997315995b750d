// The content writer's dialog commands:
//   contentgen dialog SOURCE.txt OUT.dlg
// writes a compiled dialog from a readable description (dialog_description.h)
// and its XML dump beside it (OUT.xml);
//   contentgen describe FILE.dlg
// reads a ".dlg" with the engine's reader and prints its description.
#pragma once

#include <ostream>
#include <string>
#include <vector>

bool isDialogFile(const std::string& path);
// The process exit codes: 2 for a usage error, 1 when the description or
// the file cannot be read or the files cannot be written.
int dialogCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int describeDialogCommand(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err);
