/*
 * Ties the life of a context to its link's place in the render lists. Attaching and detaching
 * check the lists' lock first, and the per-frame calls are passed on to the context while there is
 * one. `m_context` is cleared before a context is deleted, so nothing reaches a half-destroyed one
 * through the link.
 */
#include "render/render_object_link.h"

#include "core/log.h"
#include "render/render_lists.h"

ObjectContext::~ObjectContext() {
  // The comparison keeps a context that was already replaced from clearing its successor.
  if (owner && owner->m_context == this) owner->m_context = nullptr;
}

RenderObjectLink::~RenderObjectLink() {
  ObjectContext* context = m_context;
  m_context = nullptr;
  delete context;
  unlink();
}

bool RenderObjectLink::attach(ObjectContext* context) {
  // A link not yet registered is checked against the current lists; with none set, the context is
  // stored but the link joins no chain.
  RenderLists* lists = m_lists ? m_lists : g_renderLists;
  if (lists && lists->locked()) {
    logError("Can't create render object [%s]: Render context locked", name());
    return false;
  }
  if (m_context && m_context != context) {
    ObjectContext* previous = m_context;
    m_context = nullptr;
    delete previous;
  }
  m_context = context;
  if (lists && !m_lists) lists->insertLink(this);
  return true;
}

bool RenderObjectLink::detach() {
  RenderLists* lists = m_lists ? m_lists : g_renderLists;
  if (lists && lists->locked()) {
    logError("Can't release render object [%s]: Render context locked", name());
    return false;
  }
  ObjectContext* context = m_context;
  m_context = nullptr;
  delete context;
  unlink();
  return true;
}

bool RenderObjectLink::release() {
  if (m_context) m_context->checkReleased();
  return detach();
}

void RenderObjectLink::unlink() {
  if (m_lists) m_lists->removeLink(this);
  m_visible = 0;
}

void RenderObjectLink::prepareFrame(const Matrix34& camera) {
  if (!m_context) return;
  const bool visible = m_context->updateInstances();
  m_visible = visible ? 1 : 0;
  // Updating the instances can delete the context, so the pointer is tested again before use.
  if (!m_context) {
    logError("Objects context [%s] deleted inside render pass", name());
    return;
  }
  m_context->collect(camera);
}

int32_t RenderObjectLink::renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step) {
  return m_context ? m_context->renderRange(bucket, index, step) : index + step;
}

bool RenderObjectLink::renderDepthPass() {
  return m_context && m_visible && m_context->renderDepthPass();
}

// Unlike the depth pass, this ignores the visible flag, which belongs to the camera's view.
bool RenderObjectLink::renderShadowPass(float x, float z, float a) {
  return m_context && m_context->renderShadowPass(x, z, a);
}
