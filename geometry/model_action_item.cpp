// The action item record: u16-length texts around the matrix and two vectors.
#include "geometry/model_action_item.h"

#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "core/text_fields.h"
#include "core/xml_writer.h"

// The bone comes last in the record, so after a failed read an empty bone need not mean the model
// itself.
int32_t readModelActionItem(ModelActionItemData& item, DataStream& stream) {
  item.name.clear();
  item.bone.clear();
  FieldReader r(stream);
  readCutText(r, 2, item.name);
  readMatrix34(r, item.action2parent);
  readVector3(r, item.size);
  readVector3(r, item.spot2action);
  readCutText(r, 2, item.bone);
  return r.result();
}

int32_t writeModelActionItem(const ModelActionItemData& item, DataStream& stream) {
  FieldWriter w(stream);
  writeCutText(w, 2, item.name);
  writeMatrix34(w, item.action2parent);
  writeVector3(w, item.size);
  writeVector3(w, item.spot2action);
  writeCutText(w, 2, item.bone);
  return w.result();
}

int32_t readModelActionItems(std::vector<ModelActionItemData>& items, DataStream& stream) {
  items.clear();
  FieldReader r(stream);
  uint32_t count = 0;
  // The smallest item takes 2 + 48 + 12 + 12 + 2 = 76 bytes, so 1000 bytes left admit at most 13
  // items.
  r.count(count, kMinModelActionItemBytes);
  if (!r) return r.result();
  items.resize(count);
  for (ModelActionItemData& item : items) {
    r.add(readModelActionItem(item, stream));
    if (!r) break;
  }
  // All or nothing: items already read are dropped too, so the caller does not get a list padded
  // with unread entries.
  if (!r) items.clear();
  return r.result();
}

int32_t writeModelActionItems(const std::vector<ModelActionItemData>& items, DataStream& stream) {
  FieldWriter w(stream);
  w.u32(uint32_t(items.size()));
  for (const ModelActionItemData& item : items) {
    if (!w) break;
    w.add(writeModelActionItem(item, stream));
  }
  return w.result();
}

// The name becomes the tag itself, and the index is whatever the caller passes. The spot is
// written before the size, the reverse of the binary record.
void ModelActionItemData::writeXml(XmlNode& parent, int32_t index) const {
  XmlNode* element = parent.addChild(name);
  element->setAttribute("No", "%i", index);
  element->setAttribute("bone", "%s", bone.c_str());
  action2parent.writeXml("action2parent", *element);
  spot2action.writeXml(*element->addChild("spot2action"));
  size.writeXml(*element->addChild("size"));
}
