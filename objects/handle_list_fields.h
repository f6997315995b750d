// A list of object handles in a saved payload: a u32 count, then each
// handle's u32 value. The count is checked against the bytes left before
// anything is read.
#pragma once

#include <vector>

#include "core/field_io.h"
#include "objects/object_handle.h"

inline void writeHandleList(FieldWriter& w, const std::vector<ObjectHandle>& handles) {
  w.u32(uint32_t(handles.size()));
  for (ObjectHandle handle : handles) w.u32(handle.value());
}

inline void readHandleList(FieldReader& r, std::vector<ObjectHandle>& handles) {
  handles.clear();
  uint32_t count = 0;
  r.count(count, 4);
  for (uint32_t i = 0; i < count && r; ++i) {
    uint32_t value = 0;
    if (r.u32(value)) handles.emplace_back(value);
  }
}
