// Where an interface item is beyond its own transform: attached to a parent
// image (moving, turning and scaling with it), its mask following a parent's
// rectangle, following the cursor (optionally through a script callback that
// corrects the position), or recording a model and one of its action
// points. The link also holds the item's three order numbers.
#pragma once

#include <cstdint>
#include <memory>

#include "core/matrix34.h"

class DataStream;
class ScriptVariable;
class StillFrameScriptDataItem;

class StillFrameItemLink {
 public:
  // Flag bits.
  static constexpr uint32_t kLinked = 0x1;
  static constexpr uint32_t kCursor = 0x2;
  static constexpr uint32_t kMaskParent = 0x8;
  static constexpr uint32_t kCallback = 0x8000;
  // The model reference: a handle in the low 24 bits, the action index above.
  static constexpr uint32_t kModelHandleMask = 0xFFFFFF;
  static constexpr int kActionShift = 24;

  explicit StillFrameItemLink(StillFrameScriptDataItem& owner);
  ~StillFrameItemLink();
  StillFrameItemLink(const StillFrameItemLink&) = delete;
  StillFrameItemLink& operator=(const StillFrameItemLink&) = delete;

  // Orders 0, no model, no parent, flags 0, identity matrices. The callback
  // stays.
  void init();
  // order, plus tweenOrder when asked and the item has running tweens.
  int32_t effectiveOrder(bool withTween) const;
  void setOrder(int32_t value);

  // The item's world transform in the item's module space (screen space for
  // a cursor follower). dx, dy shift the item's position, dw, dh its size.
  void worldMatrix(uint32_t mode, Matrix34& out, float dx = 0.0f, float dy = 0.0f,
                   float dw = 0.0f, float dh = 0.0f) const;
  // The link part of that chain applied to `m`: the link matrix, then the
  // parent's world transform (or the cursor's).
  void applyWorld(uint32_t mode, Matrix34& m) const;

  bool attach(StillFrameScriptDataItem* parent);
  bool attachMask(StillFrameScriptDataItem* parent);
  bool attachByName(const char* name);
  bool attachToModel(const char* modelName, const char* actionName);
  // Script attach(on[, callback]): the callback is a {func, args} tree. A
  // scroll handle starts or ends its drag instead (the callback is dropped).
  bool followCursor(bool on, std::unique_ptr<ScriptVariable> callback);
  // Module children: parent_order and shadow item, then attach.
  bool attachAsChild(StillFrameScriptDataItem* parent);
  void attachToCursor();
  // The other link's parent becomes this link's owner.
  void reparent(StillFrameItemLink& other);
  void detach(bool keepPlace);
  // Frees the callback, then detaches without keeping the place.
  void release();

  // The per-frame gate: false while the parent has not been updated in this
  // pass (and once for a parent that is the item itself).
  bool checkParent();
  // The per-frame step.
  void update();

  float worldLeft(bool withModule) const;
  float worldTop(bool withModule) const;
  float worldCenterX(bool withModule) const;
  float worldCenterY(bool withModule) const;
  float worldWidth(bool withModule) const;
  float worldHeight(bool withModule) const;
  // The hit area's reference point (hx, hy in the unit square) on screen.
  float worldHitX(bool withModule, float hx) const;
  float worldHitY(bool withModule, float hy) const;

  // The stored block: flags, model, parent reference (through the module;
  // nothing without one), callback tree, orders, both matrices.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  StillFrameScriptDataItem* parent() const { return m_parent; }
  bool linked() const { return (flags & kLinked) != 0; }
  bool followsCursor() const { return (flags & kCursor) != 0; }
  const ScriptVariable* callback() const { return m_callback.get(); }
  // Cuts the parent link without moving the item (a loop break).
  void cutParent() { m_parent = nullptr; }

  uint32_t flags = 0;
  uint32_t model = 0;
  Matrix34 linkMatrix = Matrix34(1.0f);
  Matrix34 linkMatrixUnsized = Matrix34(1.0f);
  int32_t relativeOrder = 0;
  int32_t order = 0;
  int32_t localOrder = 0;
  int32_t tweenOrder = 0;

 private:
  // The world transform in mode 3 with the module applied or removed as
  // the queries ask.
  void queryMatrix(bool withModule, Matrix34& out) const;
  // The cursor's transform, through the callback when one is set.
  void cursorTransform(Matrix34& out) const;
  // The input's virtual pointer; (0, 0) without an input.
  static void cursorPosition(float& cx, float& cy);
  // The parent's scroll offset added to the item's position: (0, 0) unless
  // the parent scrolls.
  void parentScrollOffset(float& ox, float& oy) const;
  // worldMatrix and applyWorld at `depth` levels up a parent chain; a chain
  // deeper than the limit (a parent loop not yet cut) stops there.
  void worldMatrixAt(uint32_t mode, Matrix34& out, float dx, float dy, float dw, float dh,
                     int depth) const;
  void applyWorldAt(uint32_t mode, Matrix34& m, int depth) const;

  StillFrameScriptDataItem& m_owner;
  StillFrameScriptDataItem* m_parent = nullptr;
  std::unique_ptr<ScriptVariable> m_callback;
};

// Sets the record's "cx" and "cy" to (cx, cy) and calls the global script
// function its "func" names with the item and the whole record as a table,
// guarded; true with the result's "cx" and "cy" (when it gave them) in cx,
// cy. False when there is no such function, the call failed or gave no
// table.
bool callCursorCallback(ScriptVariable& record, StillFrameScriptDataItem& item, float& cx,
                        float& cy);
