// What the queries of both Direct3D 9 devices share: the size of each
// type's answer and the issue flags each type takes. An event and a
// timestamp are issued at their end only, a timestamp-disjoint bracket at
// its beginning and its end, a timestamp frequency at its end; each answers
// once the commands before its last end have run.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

namespace platform {
namespace d3d9 {

// Bytes of a type's answer: a BOOL for the event and the disjoint bracket,
// a UINT64 for the timestamp and its frequency; 0 for other types.
inline uint32_t queryDataSize(D3DQUERYTYPE type) {
  switch (type) {
    case D3DQUERYTYPE_EVENT:
    case D3DQUERYTYPE_TIMESTAMPDISJOINT:
      return 4;
    case D3DQUERYTYPE_TIMESTAMP:
    case D3DQUERYTYPE_TIMESTAMPFREQ:
      return 8;
  }
  return 0;
}

inline bool isTimestampQuery(D3DQUERYTYPE type) {
  return type == D3DQUERYTYPE_TIMESTAMP || type == D3DQUERYTYPE_TIMESTAMPDISJOINT ||
         type == D3DQUERYTYPE_TIMESTAMPFREQ;
}

// Whether `flags` is an issue the type takes: exactly D3DISSUE_END, or
// D3DISSUE_BEGIN for the disjoint bracket.
inline bool queryIssueValid(D3DQUERYTYPE type, uint32_t flags) {
  if (flags == D3DISSUE_END) return true;
  return flags == D3DISSUE_BEGIN && type == D3DQUERYTYPE_TIMESTAMPDISJOINT;
}

}  // namespace d3d9
}  // namespace platform
