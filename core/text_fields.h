// The bounded text fields of binary records, over the field reader and
// writer (core/field_io.h). A name field holds at most 127 characters; a
// stored text that is longer is cut to them while the surplus bytes are
// skipped, so the rest of the record still lines up.
#pragma once

#include <cstddef>
#include <string>

#include "core/field_io.h"

constexpr size_t kRecordNameLength = 127;

// A text with a u8 (`prefixBytes` 1) or u16 (2) length, kept to `keep`
// characters (a zero byte ends it sooner, as it would a fixed field). Fails
// without reading when the stream cannot hold the stated bytes.
FieldReader& readCutText(FieldReader& r, int prefixBytes, std::string& out,
                         size_t keep = kRecordNameLength);
// The text cut to `keep` characters (and at a zero byte) with a u8 or u16
// length.
FieldWriter& writeCutText(FieldWriter& w, int prefixBytes, const std::string& text,
                          size_t keep = kRecordNameLength);
