// An action item of a model (`ModelActionItemData`): a named zone where an
// action can be done, placed relative to the model or one of its bones, with
// its size and its action spot; its binary record and its XML description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix34.h"
#include "core/vector3.h"

class DataStream;
class XmlNode;

struct ModelActionItemData {
  std::string name;        // at most 127 characters
  Matrix34 action2parent;  // the zone in the space of the model or the bone
  Vector3 size;            // half sizes of the action box
  Vector3 spot2action;     // the action spot in the zone's space
  std::string bone;        // empty: the model itself

  // The element named after the item, with its index as "No".
  void writeXml(XmlNode& parent, int32_t index) const;
};

// The bytes read, or the first negative stream result; the name and the bone
// are emptied first, so a record cut short leaves what was not read empty.
int32_t readModelActionItem(ModelActionItemData& item, DataStream& stream);
// The bytes written, or the first negative result.
int32_t writeModelActionItem(const ModelActionItemData& item, DataStream& stream);

// The smallest record: two empty texts around the matrix and two vectors.
constexpr int32_t kMinModelActionItemBytes = 2 + 48 + 12 + 12 + 2;

// A list as its owners store it: a u32 count, then the items. A count that
// the bytes left cannot hold fails before anything is sized; the list is
// emptied first. The bytes read or the first negative result.
int32_t readModelActionItems(std::vector<ModelActionItemData>& items, DataStream& stream);
int32_t writeModelActionItems(const std::vector<ModelActionItemData>& items, DataStream& stream);
