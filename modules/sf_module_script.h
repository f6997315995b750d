// An open interface module's state as the scripts see it: names, state
// flags, the owner/child hierarchy, geometry (clip, transform, matrices,
// alpha, box, order), the module's items and its per-frame step. Items reach
// their module through the interface's `StillFrameItemModule`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/matrix34.h"
#include "modules/sf_module_animation.h"
#include "modules/sf_module_delayed_call.h"
#include "objects/object_handle.h"
#include "script/script_variable_set.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_transform.h"

class SFModule;
class SFModuleData;
class SFModuleDataHeader;
class SFModuleScriptManager;
class StillFrameScriptDataItem;
class StillFrameData;
struct TimeFrame;

class SFModuleScript : public StillFrameItemModule {
 public:
  static constexpr uint32_t kSleeping = 1u << 0;
  static constexpr uint32_t kHidden = 1u << 1;
  static constexpr uint32_t kInstance = 1u << 2;
  static constexpr uint32_t kActive = 1u << 15;
  static constexpr uint32_t kMouseTransparent = 1u << 20;
  // Second flag word of an item: forgotten, marked for deletion.
  static constexpr uint32_t kItemForgotten = 0x80;
  static constexpr uint32_t kItemDeleteMark = 0x8000;
  static constexpr int32_t kAnyTag = -1000000;
  static constexpr size_t kNameMax = 127;

  struct Box {
    float x = 0, y = 0, w = 0, h = 0, r = 0, cx = 0, cy = 0;
    float minOrder = 0, maxOrder = 0, topOrder = 0;
  };

  SFModuleScript(SFModule& module, SFModuleData* data);
  ~SFModuleScript() override;
  SFModuleScript(const SFModuleScript&) = delete;
  SFModuleScript& operator=(const SFModuleScript&) = delete;

  SFModule& module() const { return m_module; }
  SFModuleData* data() const { return m_data; }

  bool asleep() const { return (flags & (kSleeping | kHidden)) != 0; }
  bool isInstance() const { return (flags & kInstance) != 0; }

  // Script "push" (neither flag); the manager's restore shows a module alone.
  void show(bool asChild, bool alone);
  // Script "pop" (not as child).
  void hide(bool asChild);
  // Script "open_module": the child's script, or null.
  SFModuleScript* openChild(const char* name);
  // The open module named by the owner field, or null.
  SFModuleScript* parent() const;
  void setTopModule(SFModuleScript* top);
  SFModuleScript* topModule() const;
  // Script "update_order".
  void updateOrder();
  // Scripts "update_bbox", "update_bbox_all", "update_bbox_tag".
  void computeBox(bool all, int32_t tag);
  void screenRectXYWH(float& x, float& y, float& w, float& h) const;
  // `time` is the frame's running time (the module transform's waves).
  void update(double dt, double time);
  void forgetModule(ObjectHandle handle);
  void release();
  // The child modules whose handles still resolve, in list order (null
  // where a handle no longer resolves).
  std::vector<SFModuleScript*> mapChildren() const;
  std::vector<SFModuleScript*> resolvedChildren() const;

  // Calls (sf_module_signals.cpp). The full name of a module function
  // ("~" quiet, "&" a global name, else "<class>__<name>"); whether it is
  // defined (the script host's test, which reports a missing one).
  static bool functionName(const SFModuleScript& module, const char* name, std::string& out,
                           bool& quiet);
  // Calls a module function with the module and the texts up to the last
  // non-empty one; its boolean result, false on any failure.
  static bool call(SFModuleScript* module, const char* function, const char* a1 = "",
                   const char* a2 = "", const char* a3 = "", const char* a4 = "");

  // Delayed calls (sf_module_delayed_call.cpp). A delay of 0 calls at once
  // on an awake module, a negative one removes the same call; `lock` holds
  // the mouse events until the call runs. The call's result, else true.
  bool addDelayedCall(bool lock, double delay, const char* function, const char* a1 = "",
                      const char* a2 = "");
  // Runs the due calls in list order (none while asleep); whether any ran.
  bool runDelayedCalls();
  // Script "delayed_function": a call not marked "~" here or in an awake
  // child module.
  bool hasPendingCalls() const;
  void clearDelayedCalls();

  // Animations (sf_module_script_animations.cpp). Script "anim_create": a new
  // entry stepped once; the item of frame 0's main layer, or null.
  StillFrameScriptDataItem* createAnimation(const char* id, const char* path, const char* blend);
  // Script "anim_play" (loop -1, fps 5, smooth false when the table leaves
  // them out); false for an id without entry.
  bool playAnimation(const char* id, const char* path, int32_t loopStart, float fps,
                     const char* prefix, bool smooth, const char* function = "",
                     const char* a1 = "", const char* a2 = "");
  // Scripts "anim_stop", "anim_is_play", "anim_length", "anim_visible",
  // "anim_delete" (an empty style deletes the items at once, else they are
  // forgotten and play the style out).
  bool stopAnimation(const char* id);
  bool isAnimationPlaying(const char* id) const;
  float animationLength(const char* id) const;
  bool showAnimation(const char* id, bool visible);
  bool deleteAnimation(const char* id, const char* style);
  // One more than the highest frame found in the first group the path
  // names (at least 2 with an empty prefix); 0 without a group.
  int32_t countFrames(const SFModuleAnimation& entry);
  // The entry of that id (byte order), or null.
  SFModuleAnimation* findAnimation(const char* id);
  const SFModuleAnimation* findAnimation(const char* id) const;
  // Advances the entry by `dt` and shows its frames; the item of the
  // current frame's main layer, or null.
  StillFrameScriptDataItem* stepAnimation(const char* id, double dt);
  // Removes the entry named after the last "@" of an item name (its end
  // call cleared); false when there is none.
  bool removeAnimationOf(const std::string& itemName);
  // Clears every end call and removes every entry.
  void clearAnimations();
  // Removes the item from the items and deletes it (handed to the manager
  // while it runs its own handler).
  void removeItem(StillFrameScriptDataItem* item);

  // Module paths and exclusive mode (sf_module_script_paths.cpp). The data
  // a request names: the module's own, or after "&name." that module's
  // data; `request` is advanced past what was used. Null when refused.
  SFModuleDataHeader* resolvePath(const char*& request);
  // Script property "exclusive" written; false when nothing changed.
  bool setExclusive(bool on);

  // Item name patterns (sf_item_patterns.cpp): for each name, the items
  // whose names match "<code name>:<prefix><name><suffix>" lowered, or one
  // null entry. The list is the operation's own, emptied by the next call.
  const std::vector<StillFrameScriptDataItem*>& findByPattern(const std::vector<std::string>& names,
                                                              const char* prefix = nullptr,
                                                              const char* suffix = nullptr) const;

  // Items.
  StillFrameScriptDataItem* createItem(const char* name, const char* suffix = "",
                                       const char* prefix = "");
  StillFrameScriptDataItem* findItem(const char* shortName) const;
  StillFrameScriptDataItem* itemAt(int32_t index) const;
  int32_t countItems(int32_t tag = kAnyTag) const;
  bool hasTween(const char* field) const;
  void forgetItem(StillFrameScriptDataItem* item);
  void deleteItems(bool autoDelete, const char* shortName, int32_t tag);
  void deleteAllItems(bool markedOnly);
  void sweepForgotten();
  // The items the patterns select (with prefix and suffix), in selection
  // order; a null entry where a pattern selected nothing.
  std::vector<StillFrameScriptDataItem*> mapItems(const std::vector<std::string>& names,
                                                  const char* prefix = "",
                                                  const char* suffix = "") const;
  static std::string shortName(const std::string& itemName);
  const std::vector<StillFrameScriptDataItem*>& items() const { return m_items; }
  // Before the registry deletes every item it holds (a scene load clears
  // it): the module lets go of those of its items, listed or forgotten.
  void letGoOfRegistryItems(const StillFrameData& registry);
  const std::vector<StillFrameScriptDataItem*>& forgottenItems() const { return m_forgotten; }
  // Resolves the item references read since the last restore.
  void restoreItemLinks() override;
  // Forgets the references read since the last restore, unresolved (a
  // load that failed: their items may be gone).
  static void dropItemLinks();

  // The saved state after the object's own flags (sf_module_save.cpp): the
  // order, geometry, texts, items, animations, delayed calls, variables,
  // children, top module and box. Bytes moved or a negative failure.
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);
  // After every saved object is back: child and top handles that name no
  // other module, or a child listed twice, are dropped.
  void dropBadHandles();

  // StillFrameItemModule
  const char* moduleName() const override;
  int32_t order() const override { return orderValue; }
  float alpha() const override { return alphaValue; }
  float cameraAlpha() const override { return inheritedAlpha; }
  uint32_t stateFlags() const override { return flags; }
  void worldMatrix(Matrix34& out) const override;
  void setCamera(const StillFrameTransform& transform, float alpha) override;
  void setClip(float x, float y, float width, float height) override;
  void screenRect(float& x0, float& y0, float& x1, float& y1) const override;
  StillFrameTransform* tweenTransform() override { return &transform; }
  float* tweenClip() override { return clip; }
  void setTweenAlpha(float value) override { alphaValue = value; }
  int32_t writeItemLink(DataStream& stream, const StillFrameScriptDataItem* item) override;
  int32_t readItemLink(DataStream& stream, StillFrameScriptDataItem** target) override;
  StillFrameScriptDataItem* createModuleItem(const char* name) override { return createItem(name); }

  const std::string& codeName() const;
  const std::string& className() const;

  int32_t orderValue = 0;
  int32_t tag = 0;
  uint32_t flags = kSleeping;
  float clip[4] = {0, 0, 1024, 768};
  StillFrameTransform transform;
  float alphaValue = 1.0f;
  Matrix34 baseMatrix = Matrix34(1.0f);
  Matrix34 parentMatrix = Matrix34(1.0f);
  float inheritedAlpha = 1.0f;
  std::string exclusiveChild;
  std::string owner;
  std::string openArgument;
  ScriptVariableSet variables;
  std::vector<ObjectHandle> children;
  ObjectHandle top;
  Box box;
  std::vector<SFModuleDelayedCall> delayedCalls;
  // Sorted by id in byte order.
  std::vector<SFModuleAnimation> animations;

 private:
  bool hasPendingCalls(int depth) const;
  // Steps every playing animation; false when a called script deleted the
  // module.
  bool stepAnimations(double dt);
  // The entry's place by bisection: where it is or would be inserted.
  size_t animationPlace(const std::string& id) const;
  // An animation item and the module items attached to it (its overlay).
  void removeAnimationItem(StillFrameScriptDataItem* item);
  void recomputeParent(int depth);
  bool deleteFromRegistry(StillFrameScriptDataItem* item);
  void detachItem(StillFrameScriptDataItem* item);

  SFModule& m_module;
  SFModuleData* m_data;
  std::vector<StillFrameScriptDataItem*> m_items;
  std::vector<StillFrameScriptDataItem*> m_forgotten;
  // Other modules' data that paths of this module named (kept loaded).
  std::vector<SFModuleData*> m_skins;
  // Expires with the module: walks that run scripts notice its deletion.
  std::shared_ptr<int> m_life = std::make_shared<int>(0);
};
