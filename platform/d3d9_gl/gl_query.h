// Queries of the OpenGL device. An event is a GL fence; a timestamp is a
// GL timestamp query (glQueryCounter, nanoseconds of the GL clock) with a
// fence behind it; the frequency of timestamps is the GL clock's, 10^9 a
// second, known at once; a disjoint bracket answers FALSE, since the GL
// clock never jumps, once the commands before its end have run. Each
// answers once the fence behind its last end is reached. The first flushed
// poll after an issue hands the commands to the driver without waiting (a
// timestamp's issue and that poll mark where a pass ends); later flushed
// polls wait up to a millisecond for the fence in the driver, asleep.
#pragma once

#include <cstdint>

#include "platform/d3d9_gl/gl_resource.h"

namespace platform {
namespace gl {

class Query9 : public Resource<IDirect3DQuery9> {
 public:
  Query9(std::shared_ptr<Context> context, D3DQUERYTYPE type);
  ~Query9() override;
  D3DQUERYTYPE GetType() override { return m_type; }
  uint32_t GetDataSize() override;
  HRESULT Issue(uint32_t flags) override;
  HRESULT GetData(void* data, uint32_t size, uint32_t flags) override;

 private:
  // Waits for the fence as the flags say: S_OK once reached (the fence is
  // gone), S_FALSE before.
  HRESULT reached(uint32_t flags);

  D3DQUERYTYPE m_type;
  void* m_fence = nullptr;
  uint32_t m_timer = 0;   // the GL query of a timestamp
  bool m_building = false;  // a disjoint bracket between its begin and its end
  bool m_flushed = false;   // a flushed poll handed the commands to the driver
  uint64_t m_value = 0;     // the answer once known
};

}  // namespace gl
}  // namespace platform
