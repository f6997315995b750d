// The interface system's stand-in: a registry of named items with the
// device-object and pass bookkeeping the render core drives, until the
// interface itself lands. Passes record what they would draw; queued draw
// records go through the quad batcher when one is connected.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/still_frame_draw_record.h"
#include "render/still_frame_services.h"
#include "ui/still_frame_limit_item.h"
#include "ui/still_frame_screen_quad.h"

class SkyRenderer;

// An item of the registry; ui-only fields go here as the interface grows.
// Each can also limit the pointer (its mask is set through `mask`).
struct StillFrameRegistryItem : StillFrameLimitItem {
  // Set by `allocateItems`, cleared with the device resources.
  bool resourcesAllocated = false;
};

class StillFrameRegistry : public StillFrameSystem, public StillFrameData {
 public:
  // Decides whether a texture name can back an item's image; without one
  // every non-empty name can.
  using SourceCheck = std::function<bool(const std::string& textureName)>;

  StillFrameRegistry() = default;
  ~StillFrameRegistry() override = default;
  StillFrameRegistry(const StillFrameRegistry&) = delete;
  StillFrameRegistry& operator=(const StillFrameRegistry&) = delete;

  void setSourceCheck(SourceCheck check) { m_sourceCheck = std::move(check); }
  // The quad batcher that draws the queued records (the sky system's; not
  // owned). Without one a flush only empties the queue.
  void setBatcher(SkyRenderer* batcher) { m_batcher = batcher; }

  // StillFrameData
  StillFrameScriptDataItem* create(const std::string& name, int32_t order) override;
  StillFrameScriptDataItem* findByName(const std::string& name) override;
  void deleteByName(const std::string& name) override;
  void deleteItem(StillFrameScriptDataItem* item) override;
  bool setSource(StillFrameScriptDataItem& item, const std::string& textureName) override;
  bool queueDrawOrFlush(StillFrameDrawRecord& record) override;
  // On the video system's device; the stream is made at the first draw.
  bool drawScreenQuad() override;

  // StillFrameSystem
  StillFrameData& data() override { return *this; }
  bool initCore() override;
  bool allocate() override;
  bool allocated() const override { return m_allocated; }
  bool allocateItems() override;
  void releaseDeviceResources() override;
  void clearAll() override;
  // Pass 1 takes the items of negative order (the layers under the
  // interface), pass 0 the others; each in ascending order.
  void render(int32_t pass) override;
  bool update(const TimeFrame& frame) override;

  size_t itemCount() const { return m_items.size(); }
  // Item names in the order of the last pass drawn, by pass.
  const std::vector<std::string>& lastDrawn(int32_t pass) const { return m_drawn[pass ? 1 : 0]; }
  bool coreReady() const { return m_coreReady; }
  int32_t passesDrawn() const { return m_passes; }
  int32_t updates() const { return m_updates; }

  // A queued draw record as it was when queued, with a copy of its quads
  // and effects, and the batch of records of one draw state it joined.
  struct QueuedDraw {
    StillFrameDrawRecord record;
    std::vector<ParticleQuad> quads;
    std::vector<StillFrameEffect> effects;
    int32_t batch = 0;
  };
  // The queue holds this many records; a full queue is flushed first.
  static constexpr size_t kDrawQueueSize = 64;
  const std::vector<QueuedDraw>& queuedDraws() const { return m_queued; }
  int32_t drawFlushes() const { return m_flushes; }
  // Hands the queued batches to the batcher, flushes it and empties the
  // queue; false when the batcher failed.
  bool flushDrawQueue();

 private:
  std::vector<std::unique_ptr<StillFrameRegistryItem>>::iterator findItem(const std::string& name);

  std::vector<std::unique_ptr<StillFrameRegistryItem>> m_items;
  SourceCheck m_sourceCheck;
  bool m_coreReady = false;
  bool m_allocated = false;
  std::vector<std::string> m_drawn[2];
  int32_t m_passes = 0;
  int32_t m_updates = 0;
  std::vector<QueuedDraw> m_queued;
  int32_t m_flushes = 0;
  SkyRenderer* m_batcher = nullptr;
  StillFrameScreenQuad m_screenQuad;
};
