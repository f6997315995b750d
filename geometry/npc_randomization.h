// Random NPCs for model poses named "$group" and for sequence texts that
// begin with '$': candidates read from the script variables of the current
// scene and time of day, preferred by frequency and by distance from equal
// NPCs already standing; and the default animation guessed for character
// models from the names of the animation files.
#pragma once

#include <cstdint>

#include "core/matrix34.h"

class NameList;

struct NpcRandomizationRecord {
  char modelName[128];
  char animation[128];
  char faceAnimation[128];
  float texture;
  float weight;
  float nearestSquaredDistance;
};

// Both choosers share one candidate list: a record is valid until the next
// choice. Null when there is no candidate (or the variables are missing or
// malformed, logged).
NpcRandomizationRecord* chooseNpcForPose(const char* group, const Matrix34& transform);
NpcRandomizationRecord* chooseNpcRandomization(const char* group, const char* modelName,
                                               int32_t textureSet, bool firstOnly);
// Appends "$" and each NPC group of the current scene to the list.
void readNpcRandomizationGroups(NameList& list);
// The ".stay" (not ".face"), else ".speak" animation matching a character's
// model name without its "chr_" prefix; `out` (128 bytes) stays as it was
// when nothing matches.
void defaultCharacterAnimation(const char* name, char* out);
