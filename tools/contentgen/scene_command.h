// The content writer's scene command:
//   contentgen scene DESCRIPTION.txt OUTDIR [--name NAME]
// writes NAME.ms4, a scene data file, field by field from a readable
// description (scene_description.h); NAME defaults to the description's
// file name without its extension. The engine only reads scene files.
//   contentgen describe FILE.ms4
// prints a scene file as such a description.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// True for a path that names a scene data file (extension ".ms4").
bool isSceneFile(const std::string& path);

// The commands with their arguments (the command word first); the process
// exit code: 2 for a usage error, 1 when a file cannot be read, parsed or
// written.
int sceneCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int describeSceneCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);
