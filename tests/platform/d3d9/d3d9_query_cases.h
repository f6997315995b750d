// The rules every device's queries keep, for the tests of both devices:
// each type's answer size and the issue flags it takes, and a bounded poll
// that fails a query that never answers instead of waiting forever.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace query_cases {

struct TypeCase {
  platform::D3DQUERYTYPE type;
  uint32_t size;       // GetDataSize
  bool takesBegin;     // D3DISSUE_BEGIN is valid
};

inline const TypeCase kTypes[] = {
    {platform::D3DQUERYTYPE_EVENT, 4, false},
    {platform::D3DQUERYTYPE_TIMESTAMP, 8, false},
    {platform::D3DQUERYTYPE_TIMESTAMPDISJOINT, 4, true},
    {platform::D3DQUERYTYPE_TIMESTAMPFREQ, 8, false},
};

// Every type is offered, reports its type and size, takes its issue flags
// and refuses the others, refuses a buffer smaller than its answer or a
// missing one, and refuses to answer a bracket still open.
inline void expectTypeRules(platform::IDirect3DDevice9* device) {
  using namespace platform;
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    EXPECT_EQ(D3D_OK, device->CreateQuery(c.type, nullptr));  // a support check
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateQuery(c.type, &query));
    EXPECT_EQ(c.type, query->GetType());
    EXPECT_EQ(c.size, query->GetDataSize());
    EXPECT_EQ(D3DERR_INVALIDCALL, query->Issue(0));
    EXPECT_EQ(D3DERR_INVALIDCALL, query->Issue(D3DISSUE_BEGIN | D3DISSUE_END));
    EXPECT_EQ(D3DERR_INVALIDCALL, query->Issue(0x4));
    EXPECT_EQ(c.takesBegin ? D3D_OK : D3DERR_INVALIDCALL, query->Issue(D3DISSUE_BEGIN));
    if (c.takesBegin) {
      uint64_t open = 0;
      EXPECT_EQ(D3DERR_INVALIDCALL, query->GetData(&open, c.size, D3DGETDATA_FLUSH))
          << "an open bracket has no answer";
    }
    EXPECT_EQ(D3D_OK, query->Issue(D3DISSUE_END));
    uint64_t answer = 0xA5A5A5A5A5A5A5A5u;
    EXPECT_EQ(D3DERR_INVALIDCALL, query->GetData(&answer, c.size - 1, D3DGETDATA_FLUSH));
    EXPECT_EQ(D3DERR_INVALIDCALL, query->GetData(nullptr, c.size, D3DGETDATA_FLUSH));
    EXPECT_EQ(0xA5A5A5A5A5A5A5A5u, answer) << "a refused call writes nothing";
    EXPECT_EQ(0u, query->Release());
  }
}

// Polls with flushes until the query answers, at most `polls` times; the
// last result (S_FALSE when it never answered).
inline platform::HRESULT pollUntilAnswered(platform::IDirect3DQuery9* query, void* data,
                                           uint32_t size, int polls = 20000) {
  platform::HRESULT r = platform::S_FALSE;
  for (int i = 0; i < polls && r == platform::S_FALSE; ++i) {
    r = query->GetData(data, size, platform::D3DGETDATA_FLUSH);
  }
  return r;
}

}  // namespace query_cases
