// The soft shadows' sets, the per-step refresh and ranking, and the
// per-frame draw and blur of the atlas.
#include "world/soft_shadows.h"

#include <algorithm>
#include <cstring>

#include "core/camera_modes.h"
#include "core/log.h"
#include "render/dx_texture_handler.h"
#include "render/frame_passes.h"
#include "render/proc_render_target.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/video_system.h"
#include "world/soft_shadows_world.h"

namespace {

// The Gaussian blur's five taps.
constexpr int32_t kShadowBlurTaps = 5;

// The handler of a shadow slot, or null without a render core.
DXTextureHandler* shadowHandler(int index) {
  if (!g_renderCore || !g_renderCore->procTextures) return nullptr;
  return g_renderCore->procTextures->slot(index).currentHandler();
}

bool hasDeviceTexture(int index) {
  DXTextureHandler* handler = shadowHandler(index);
  return handler && handler->texture;
}

// A caster's rank as one integer, ascending with the score and, of equal
// scores, descending with the caster's index: each caster goes before those
// already ranked with its score. A negative zero ranks as zero and a score
// that is not a number after every other.
uint64_t rankKey(float score, uint32_t caster) {
  uint32_t bits = 0;
  std::memcpy(&bits, &score, sizeof bits);
  const uint64_t tail = uint64_t(0xFFFFFFFFu - caster);
  // Distances are positive: they count up from the middle.
  if (score > 0.0f) return (uint64_t(bits | 0x80000000u) << 32) | tail;
  const uint32_t magnitude = bits & 0x7FFFFFFFu;
  if (magnitude == 0) bits = 0;
  if (magnitude > 0x7F800000u) bits = 0x7FC00000u;
  // Negative scores count down from the bottom, positive ones up from the
  // middle.
  bits ^= (bits & 0x80000000u) ? 0xFFFFFFFFu : 0x80000000u;
  return (uint64_t(bits) << 32) | tail;
}

uint32_t rankedCaster(uint64_t key) { return 0xFFFFFFFFu - uint32_t(key & 0xFFFFFFFFu); }

// An insertion sort that gives up after about one move per key, leaving the
// keys a permutation of what they were, and returns -1; else the number of
// moves. Casters seldom change places from one step to the next, so keys
// gathered in last step's rank order are nearly sorted and this finishes
// them in one pass.
int64_t sortNearlySorted(std::vector<uint64_t>& keys) {
  size_t moves = 0;
  const size_t limit = keys.size() + 8;
  for (size_t i = 1; i < keys.size(); ++i) {
    const uint64_t key = keys[i];
    size_t j = i;
    for (; j > 0 && keys[j - 1] > key; --j) {
      keys[j] = keys[j - 1];
      if (++moves > limit) {
        keys[j - 1] = key;
        return -1;
      }
    }
    keys[j] = key;
  }
  return int64_t(moves);
}

}  // namespace

// One record as the shadow target's caster pass sees it.
class SoftShadows::RecordDraw : public RenderShadowCaster {
 public:
  RecordDraw(SoftShadows* owner, size_t caster, size_t record)
      : m_owner(owner), m_caster(caster), m_record(record) {}
  void shadowBoneAnchor() override {
    std::vector<ShadowCaster>& casters = m_owner->m_casters;
    if (m_caster >= casters.size() || m_record >= casters[m_caster].records.size()) return;
    m_owner->shadowBoneAnchor(casters[m_caster].records[m_record]);
  }

 private:
  SoftShadows* m_owner;
  size_t m_caster;
  size_t m_record;
};

SoftShadows::SoftShadows(Scene* scene, const std::string& sceneName)
    : m_scene(scene), m_sceneName(sceneName), m_world(std::make_unique<SceneShadowWorld>(scene)) {}

SoftShadows::~SoftShadows() = default;

const std::string& SoftShadows::noSceneName() {
  static const std::string none;
  return none;
}

void SoftShadows::setWorld(std::unique_ptr<ShadowWorld> world) {
  m_world = world ? std::move(world) : std::make_unique<SceneShadowWorld>(m_scene);
}

size_t SoftShadows::casterPlace(uint32_t handle) const {
  const uint32_t key = shadowKey(handle);
  auto it = std::lower_bound(m_casters.begin(), m_casters.end(), key,
                             [](const ShadowCaster& c, uint32_t k) {
                               return shadowKey(c.handle.value()) < k;
                             });
  return size_t(it - m_casters.begin());
}

ShadowCaster* SoftShadows::findCaster(ObjectHandle handle) {
  const size_t place = casterPlace(handle.value());
  if (place < m_casters.size() && shadowKey(m_casters[place].handle.value()) ==
                                      shadowKey(handle.value())) {
    return &m_casters[place];
  }
  return nullptr;
}

bool SoftShadows::addCaster(ObjectHandle handle) {
  if (findCaster(handle)) {
    logSystemError("Shadow: Can't add shadow caster object [%s] to scene [%s]: Already registered",
                   m_world->objectName(handle).c_str(), m_sceneName.c_str());
    return false;
  }
  m_casters.insert(m_casters.begin() + std::ptrdiff_t(casterPlace(handle.value())),
                   ShadowCaster(handle));
  return true;
}

bool SoftShadows::hasCaster(ObjectHandle handle) {
  ShadowCaster* caster = findCaster(handle);
  if (!caster) return false;
  m_casters.erase(m_casters.begin() + (caster - m_casters.data()));
  return true;
}

bool SoftShadows::addReceiver(ObjectHandle handle) {
  if (std::find(m_receivers.begin(), m_receivers.end(), handle) != m_receivers.end()) {
    logSystemError(
        "Shadow: Can't add shadow receiver object [%s] to scene [%s]: Already registered",
        m_world->objectName(handle).c_str(), m_sceneName.c_str());
    return false;
  }
  m_receivers.push_back(handle);
  return true;
}

bool SoftShadows::removeReceiver(ObjectHandle handle) {
  auto it = std::find(m_receivers.begin(), m_receivers.end(), handle);
  if (it == m_receivers.end()) {
    logError("Can't delete shadow receive [%08X]", handle.value());
    return false;
  }
  *it = m_receivers.back();
  m_receivers.pop_back();
  return true;
}

void SoftShadows::updateCasters(double stepTime) {
  if (!hasDeviceTexture(ProcTextureTable::kShadow1)) return;
  m_atlas.freeAll();
  const ShadowSettings& settings = shadowSettings();
  const bool small = settings.minItemSize1 > 0.0f && settings.minItemSize2 > 0.0f;
  const float smallest1 = settings.minItemSize1, smallest2 = settings.minItemSize2;
  ShadowWorld& world = *m_world;
  if (m_order.size() != m_casters.size()) {
    m_order.resize(m_casters.size());
    for (size_t i = 0; i < m_order.size(); ++i) m_order[i] = uint32_t(i);
  }
  // Room for every caster's key; cut to the ranked ones after the pass.
  m_ranked.resize(m_casters.size());
  uint64_t* const keys = m_ranked.data();
  size_t rankedCount = 0;
  // Whether the keys come in order, as they do while no caster changes
  // places.
  bool inOrder = true;
  uint64_t lastKey = 0;
  // One pass refreshes and scores each caster: the world's answers about a
  // caster do not depend on the other casters' records. It goes in last
  // step's rank order, so that the scores come nearly sorted.
  for (const uint32_t i : m_order) {
    ShadowCaster& caster = m_casters[i];
    bool shown = false;
    if (!caster.handle.isNull()) {
      m_lights.clear();
      const bool casts = world.casterLights(caster.handle, m_lights);
      shown = caster.update(casts ? &m_lights : nullptr, kFadeRate, stepTime);
    } else {
      shown = caster.anyShown();
    }
    if (!shown) continue;
    float score = 0.0f;
    float diagonal2 = 0.0f;
    if (!world.casterRanking(caster.handle, score, diagonal2)) continue;
    if (small) {
      if (diagonal2 < smallest1) score += 1000.0f;
      if (diagonal2 < smallest2) score += 10000.0f;
    }
    const uint64_t key = rankKey(score, i);
    inOrder &= key >= lastKey;
    lastKey = key;
    keys[rankedCount++] = key;
  }
  m_ranked.resize(rankedCount);
  const int64_t moves = inOrder ? 0 : sortNearlySorted(m_ranked);
  if (moves < 0) std::sort(m_ranked.begin(), m_ranked.end());
  // Next step's order: the ranked, then the rest in index order. When every
  // caster ranked where it was, the order stands.
  size_t placed = m_ranked.size();
  if (moves != 0 || placed < m_casters.size()) {
    placed = 0;
    for (const uint64_t ranked : m_ranked) m_order[placed++] = rankedCaster(ranked);
  }
  if (placed < m_casters.size()) {
    m_unranked.assign(m_casters.size(), 1);
    for (size_t k = 0; k < placed; ++k) m_unranked[m_order[k]] = 0;
    for (size_t i = 0; i < m_unranked.size(); ++i) {
      if (m_unranked[i]) m_order[placed++] = uint32_t(i);
    }
  }
  // The ranked casters lead the order, in rank; when the cells run out, the
  // records left keep none.
  for (size_t k = 0; k < rankedCount; ++k) {
    std::vector<ShadowRecord>& records = m_casters[m_order[k]].records;
    size_t given = records.size();
    const ShadowAtlasCell* cells = m_atlas.take(given);
    for (size_t r = 0; r < given; ++r) records[r].takeCell(cells[r]);
    if (given < records.size()) return;
  }
}

bool SoftShadows::shadowsPresent() {
  for (const ShadowCaster& caster : m_casters) {
    for (const ShadowRecord& record : caster.records) {
      if (!(record.flags & ShadowRecord::kShown)) continue;
      if (m_world->casterVisible(caster.handle)) return true;
      break;
    }
  }
  return false;
}

bool SoftShadows::render() {
  if (!g_video || g_video->profile().details <= kDetailsMinimum) return true;
  auto* target = dynamic_cast<ProcRenderTarget*>(shadowHandler(ProcTextureTable::kShadow1));
  if (!target || !target->texture) return true;
  if (m_atlas.width != target->width || m_atlas.height != target->height ||
      m_atlas.cells.empty()) {
    m_atlas.build(target->width, target->height, shadowSettings().textureMinItem);
  }
  const bool present = shadowsPresent();
  if (!present && !m_drawn) return true;
  m_drawn = present;
  if (!target->renderShadowCasters()) {
    target->releaseTexture();
    return true;
  }
  blur();
  return true;
}

void SoftShadows::blur() {
  const ShadowSettings& settings = shadowSettings();
  const VideoSettings& profile = g_video->profile();
  if (settings.blurDisable || profile.shadows != 2 || profile.details != 2) return;
  auto* second = dynamic_cast<ProcRenderTarget*>(shadowHandler(ProcTextureTable::kShadow2));
  auto* first = dynamic_cast<ProcRenderTarget*>(shadowHandler(ProcTextureTable::kShadow1));
  if (!second || !second->texture || !first) return;

  float offset = settings.blurOffset;
  const ShadowCaster* chosen = nullptr;
  const ObjectHandle main = m_world->mainCharacter();
  if (!main.isNull()) {
    const ShadowCaster* caster = findCaster(main);
    if (caster && !caster->records.empty()) chosen = caster;
  }
  if (!chosen) {
    for (const ShadowCaster& caster : m_casters) {
      if (!caster.records.empty()) {
        chosen = &caster;
        break;
      }
    }
  }
  float soft = 0.0f;
  if (chosen && m_world->lightSetSoftness(chosen->handle, soft)) offset = soft;
  if (!(offset > 0.0f)) return;

  ProcTextureTable& table = *g_renderCore->procTextures;
  const float coefficient = renderSettings().hdrShadowBlurGaussianCoeff;
  bool failed = false;
  if (!second->renderGaussianBlur(table.slot(ProcTextureTable::kShadow1), offset, 0.0f,
                                  coefficient, kShadowBlurTaps, 0)) {
    logError("Can't render blur X in Soft shadow");
    failed = true;
  } else if (!first->renderGaussianBlur(table.slot(ProcTextureTable::kShadow2), 0.0f, offset,
                                        coefficient, kShadowBlurTaps, 0)) {
    logError("Can't render blur Y in Soft shadow");
    failed = true;
  }
  if (failed) second->releaseTexture();
}

bool SoftShadows::shadowBoneAnchor(ShadowRecord& record) {
  if (!record.hasCell()) return false;
  return m_world->drawCaster(record);
}

void SoftShadows::updateReceivers(Model& model) {
  if (!hasDeviceTexture(ProcTextureTable::kShadow1)) return;
  RenderApplicationService* application = renderCoreServices().application;
  if (application && application->effectiveCameraMode() == CAMERA_MODE_STILLFRAME) return;
  FramePassScope pass(FramePass::kShadowReceive);
  for (const ShadowCaster& caster : m_casters) {
    for (const ShadowRecord& record : caster.records) {
      if (record.hasCell()) m_world->drawReceiver(model, record);
    }
  }
}

Light* SoftShadows::shadowAnchorLight(const ShadowRecord& record) {
  return SceneShadowWorld::lightOf(ObjectHandle(record.light));
}

void SoftShadows::clear() {
  m_atlas.clear();
  m_casters.clear();
  m_receivers.clear();
  m_draws.clear();
}

std::vector<std::vector<RenderShadowCaster*>> SoftShadows::casterGroups() {
  m_draws.clear();
  std::vector<std::vector<RenderShadowCaster*>> groups;
  groups.reserve(m_casters.size());
  for (size_t c = 0; c < m_casters.size(); ++c) {
    groups.emplace_back();
    for (size_t r = 0; r < m_casters[c].records.size(); ++r) {
      m_draws.push_back(std::make_unique<RecordDraw>(this, c, r));
      groups.back().push_back(m_draws.back().get());
    }
  }
  return groups;
}
