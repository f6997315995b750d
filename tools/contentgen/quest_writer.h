// The content writer's own writer of quest packages (".quest"): the engine
// only reads them. A group's object names and its actions are written in
// ascending byte order, as the engine's bisections need; everything else
// keeps its order.
#pragma once

#include <cstdint>
#include <string>

#include "logic/quest_data.h"

class DataStream;

// The bytes written, or -1 with `error` set when a text does not fit its
// field (or holds a zero byte), or a group names an object or an action
// twice; nothing useful is left in the stream then.
int32_t writeQuestPackage(const QuestPackage& package, DataStream& stream, std::string& error);
