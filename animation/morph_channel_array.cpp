// Reading and writing the raw morph channel records.
#include "animation/morph_channel_array.h"

#include "core/field_io.h"

void MorphChannelArray::clear() {
  records.clear();
  records.shrink_to_fit();
}

int32_t MorphChannelArray::read(DataStream& stream) {
  clear();
  FieldReader r(stream);
  int32_t n = 0;
  r.i32(n).check(n >= 0 && n <= kMaxChannels);
  if (r) r.check(int64_t(n) * kRecordSize <= int64_t(r.remaining()));
  if (!r) return r.result();
  std::vector<Record> read(static_cast<size_t>(n));
  for (Record& record : read) r.bytes(record.data(), kRecordSize);
  if (!r) return r.result();
  records = std::move(read);
  return r.result();
}

int32_t MorphChannelArray::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.i32(count());
  for (const Record& record : records) w.bytes(record.data(), kRecordSize);
  return w.result();
}

std::unique_ptr<MeshMorphChannels> createMorphChannelArray() { return std::make_unique<MorphChannelArray>(); }
