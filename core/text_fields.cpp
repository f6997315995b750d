// The bounded text fields of binary records.
#include "core/text_fields.h"

#include <algorithm>
#include <cstdint>

FieldReader& readCutText(FieldReader& r, int prefixBytes, std::string& out, size_t keep) {
  uint32_t length = 0;
  if (prefixBytes == 1) {
    uint8_t n = 0;
    r.u8(n);
    length = n;
  } else {
    uint16_t n = 0;
    r.u16(n);
    length = n;
  }
  if (!r) return r;
  const int32_t left = r.remaining();
  if (left < 0 || length > uint32_t(left)) return r.fail();
  std::string text(length, '\0');
  if (length) r.bytes(&text[0], int32_t(length));
  if (!r) return r;
  if (text.size() > keep) text.resize(keep);
  // A zero byte inside the stored text ends the name as the fixed field
  // would.
  text.resize(std::min(text.size(), text.find('\0')));
  out.swap(text);
  return r;
}

FieldWriter& writeCutText(FieldWriter& w, int prefixBytes, const std::string& text, size_t keep) {
  const std::string cut = text.substr(0, std::min(keep, text.find('\0')));
  return prefixBytes == 1 ? w.text8(cut) : w.text16(cut);
}
