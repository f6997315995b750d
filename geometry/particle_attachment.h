// A particle effect hung on a bone of a model or an animation
// (`ParticleAttachment`): its 444-byte stored record, read and written field
// by field, lists of them, and their XML description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix34.h"
#include "core/vector3.h"

class DataStream;
class XmlNode;

struct ParticleAttachment {
  static constexpr int32_t kRecordBytes = 444;
  static constexpr int32_t kNameBytes = 128;  // each name field, zero-terminated

  std::string name;      // appended to the owner's instance name
  std::string particle;  // the particle resource
  std::string bone;      // the owner's bone it follows
  Matrix34 local{1.0f};  // relative to the bone
  Vector3 size;          // the particle's scale, times the owner's

  // Lower-cases the three names, as the model reader keeps them.
  void lowerCaseNames();
  // A child "particle" of `node` with "No", "name", "particle", "bone",
  // the "local" transform and the "size" vector.
  void writeXml(XmlNode& node, int32_t index) const;
};

// One record: 444 bytes, or the first negative stream result. A name field
// without a terminator keeps its first 127 characters.
int32_t readParticleAttachment(ParticleAttachment& attachment, DataStream& stream);
// Names longer than 127 characters are cut; the fields are zero-padded.
int32_t writeParticleAttachment(const ParticleAttachment& attachment, DataStream& stream);

// A u32 count and that many records. The list is emptied first; a count
// that the bytes left cannot hold fails before anything is sized.
int32_t readParticleAttachments(std::vector<ParticleAttachment>& list, DataStream& stream);
int32_t writeParticleAttachments(const std::vector<ParticleAttachment>& list, DataStream& stream);
