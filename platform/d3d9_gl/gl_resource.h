// What every resource of the OpenGL device shares: reference counting, the
// context it keeps alive (so its GL objects can be deleted after the
// device is gone) and the count of live resources that tests read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9_gl/gl_context.h"

namespace platform {
namespace gl {

// Resources made by the OpenGL devices and not yet destroyed.
std::atomic<int>& liveResources();

template <typename Interface>
class Resource : public Interface {
 public:
  explicit Resource(std::shared_ptr<Context> context) : m_context(std::move(context)) {
    ++liveResources();
  }
  uint32_t AddRef() override { return ++m_references; }
  uint32_t Release() override {
    const uint32_t left = --m_references;
    if (left == 0) {
      m_context->makeCurrent();
      delete this;
    }
    return left;
  }
  Context& context() const { return *m_context; }
  const std::shared_ptr<Context>& sharedContext() const { return m_context; }

 protected:
  ~Resource() override { --liveResources(); }

 private:
  std::shared_ptr<Context> m_context;
  uint32_t m_references = 1;
};

}  // namespace gl
}  // namespace platform
