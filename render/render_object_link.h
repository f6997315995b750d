// The link of a resource's render side (`ObjectContext`) into the render
// lists: the context it owns, the name used in messages, the visible flag of
// the last prepare and the node of the lists' registered-link chain.
// Resource items carry one and detach it before they are deleted.
#pragma once

#include <cstdint>
#include <string>

#include "core/matrix34.h"
#include "render/object_context.h"

class RenderLists;

class RenderObjectLink {
 public:
  RenderObjectLink() = default;
  // Unlinks and deletes the context even while the lists are locked, so
  // that nothing is left pointing at a freed link.
  ~RenderObjectLink();
  RenderObjectLink(const RenderObjectLink&) = delete;
  RenderObjectLink& operator=(const RenderObjectLink&) = delete;

  // The owner's name, set before it creates a context.
  void setName(const char* name) { m_name = name ? name : ""; }
  const char* name() const { return m_name.c_str(); }

  // Takes ownership of the context and registers the link in the current
  // render lists (after their first link). Refused while the lists are
  // locked: false, and the context stays the caller's.
  bool attach(ObjectContext* context);
  // Deletes the context and unregisters the link; refused (false) while the
  // lists are locked.
  bool detach();
  // The resource managers' destroy-all loops: the context reports the
  // instances still registered with it (its release check), then the link
  // detaches.
  bool release();

  // The prepare step of the lists: keeps the context's visibility, then lets
  // it file its entries; a context gone by then is reported once.
  void prepareFrame(const Matrix34& camera);
  int32_t renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step);
  bool renderDepthPass();
  bool renderShadowPass(float x, float z, float a);

  ObjectContext* context() const { return m_context; }
  bool attached() const { return m_context != nullptr; }
  bool visible() const { return m_visible != 0; }
  bool linked() const { return m_lists != nullptr; }

 private:
  friend class RenderLists;
  friend class ObjectContext;

  void unlink();

  ObjectContext* m_context = nullptr;
  std::string m_name;
  uint8_t m_visible = 0;
  // The chain node; m_lists is set while the link is in a chain.
  RenderObjectLink* m_next = nullptr;
  RenderObjectLink* m_previous = nullptr;
  RenderLists* m_lists = nullptr;
};
