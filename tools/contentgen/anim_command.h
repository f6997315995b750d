// The content writer's animation commands:
//   contentgen anim DESCRIPTION.txt FILE.ani4 [--events EVENTS.txt]
// writes an ".ani4" animation file field by field from a readable
// description (anim_description.h); the engine only reads animation files.
// With --events the ".events" text is checked line by line (every line
// "FROM..TO NAME" ending with a line feed, as the engine reads it) and
// copied beside the file as FILE.events.
//   contentgen describe FILE.ani4
// prints an animation file's tracks and events as such a description.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class DataStream;
class ZelkAnimData;

// True for a path that names an animation file (extension ".ani4").
bool isAnimationFile(const std::string& path);

// The ".ani4" fields in file order: the bytes written, or the first
// negative result.
int32_t writeAnimationFile(const ZelkAnimData& data, DataStream& stream);

// Checks an ".events" text; false with `error` naming the first line that
// the engine would skip.
bool checkEventsText(const std::string& text, std::string& error);

// The commands with their arguments (the command word first); the process
// exit code: 2 for a usage error, 1 when a file cannot be read, parsed or
// written.
int animCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int describeAnimationCommand(const std::vector<std::string>& args, std::ostream& out,
                             std::ostream& err);
