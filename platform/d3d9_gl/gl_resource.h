// What every resource of the OpenGL device shares: reference counting, the
// context it keeps alive (so its GL objects can be deleted after the
// device is gone), the count of live resources that tests read and, for
// the default pool, the count its device's reset asks for.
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
  // Counts the resource in its device's default pool (`ledger`) until it
  // goes: a device is not reset while the count is above 0.
  void countInDefaultPool(std::shared_ptr<std::atomic<int>> ledger) {
    if (m_ledger) return;
    m_ledger = std::move(ledger);
    ++*m_ledger;
  }

 protected:
  ~Resource() override {
    if (m_ledger) --*m_ledger;
    --liveResources();
  }

 private:
  std::shared_ptr<Context> m_context;
  std::shared_ptr<std::atomic<int>> m_ledger;
  uint32_t m_references = 1;
};

}  // namespace gl
}  // namespace platform
