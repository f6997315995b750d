// The particle attachment record: three fixed 128-byte name fields, the local
// transform and the size, 444 bytes in all; lists with a u32 count.
#include "geometry/particle_attachment.h"

#include <algorithm>
#include <cstring>

#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "core/xml_writer.h"
#include "platform/text.h"

namespace {

// A stored name without its terminator keeps the first 127 characters, so
// the name always fits back into its field.
FieldReader& readNameField(FieldReader& r, std::string& name) {
  char field[ParticleAttachment::kNameBytes];
  r.bytes(field, ParticleAttachment::kNameBytes);
  // On a failed read the name keeps its former value.
  if (!r) return r;
  const size_t limit = size_t(ParticleAttachment::kNameBytes) - 1;
  const char* end = static_cast<const char*>(std::memchr(field, 0, limit));
  name.assign(field, end ? size_t(end - field) : limit);
  return r;
}

FieldWriter& writeNameField(FieldWriter& w, const std::string& name) {
  // Starts zeroed, so the unused part of the field is written as zeros and the name is terminated.
  char field[ParticleAttachment::kNameBytes] = {};
  // Takes the shortest of the full length, the part before an embedded zero and 127. Without a
  // zero, `find` gives the largest `size_t` and drops out of the minimum; a name of 200 characters
  // is cut to 127.
  const size_t length = std::min({name.size(), name.find('\0'),
                                  size_t(ParticleAttachment::kNameBytes) - 1});
  if (length) std::memcpy(field, name.data(), length);
  return w.bytes(field, ParticleAttachment::kNameBytes);
}

}  // namespace

// Neither the reader nor the writer calls this, so names keep their stored case until the caller
// asks for it.
void ParticleAttachment::lowerCaseNames() {
  name = platform::lowerAnsi(name);
  particle = platform::lowerAnsi(particle);
  bone = platform::lowerAnsi(bone);
}

void ParticleAttachment::writeXml(XmlNode& node, int32_t index) const {
  XmlNode* element = node.addChild("particle");
  element->setAttribute("No", "%i", int(index));
  element->setAttribute("name", "%s", name.c_str());
  element->setAttribute("particle", "%s", particle.c_str());
  element->setAttribute("bone", "%s", bone.c_str());
  local.writeXml("local", *element);
  size.writeXml(*element->addChild("size"));
}

// The field order is the stored layout and must match the writer: 3 * 128 bytes of names, 48 of
// matrix and 12 of size.
int32_t readParticleAttachment(ParticleAttachment& attachment, DataStream& stream) {
  FieldReader r(stream);
  readNameField(r, attachment.name);
  readNameField(r, attachment.particle);
  readNameField(r, attachment.bone);
  readMatrix34(r, attachment.local);
  readVector3(r, attachment.size);
  return r.result();
}

int32_t writeParticleAttachment(const ParticleAttachment& attachment, DataStream& stream) {
  FieldWriter w(stream);
  writeNameField(w, attachment.name);
  writeNameField(w, attachment.particle);
  writeNameField(w, attachment.bone);
  writeMatrix34(w, attachment.local);
  writeVector3(w, attachment.size);
  return w.result();
}

int32_t readParticleAttachments(std::vector<ParticleAttachment>& list, DataStream& stream) {
  list.clear();
  FieldReader r(stream);
  uint32_t count = 0;
  // Checked against the full record size before the list is sized: a count of 10 needs 4440 bytes
  // left.
  r.count(count, ParticleAttachment::kRecordBytes);
  if (!r) return r.result();
  list.resize(count);
  for (ParticleAttachment& attachment : list) {
    // Each record is read through a reader of its own on the same stream, so its bytes or its
    // error have to be added here to reach the total.
    r.add(readParticleAttachment(attachment, stream));
    if (!r) break;
  }
  // All or nothing: a failure in a later record also discards the complete ones before it.
  if (!r) list.clear();
  return r.result();
}

int32_t writeParticleAttachments(const std::vector<ParticleAttachment>& list, DataStream& stream) {
  FieldWriter w(stream);
  // An empty list is still written, as a count of 0.
  w.u32(uint32_t(list.size()));
  for (const ParticleAttachment& attachment : list) {
    if (!w) break;
    // Adds the record's bytes to the total, or carries its error to the check above, which ends
    // the loop.
    w.add(writeParticleAttachment(attachment, stream));
  }
  return w.result();
}
