// The interface owner's operations: each forwards to the member that does
// the work.
#include "ui/still_frame_system.h"

#include "core/game_time.h"
#include "core/log.h"
#include "ui/flash_player_host.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/unicode_input_box.h"

namespace {

// Members for which the application connected no maker.
class IdleStillFrameModules : public StillFrameModules {
 public:
  // Reports success and leaves the streams alone, so the system can call its module manager
  // without testing for one.
  bool update(const TimeFrame&) override { return true; }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  void restorePushed(int32_t) override {}
};

// Falls back to Idle both when no maker is set and when the maker returns null, so the member is
// never null.
template <typename T, typename Idle>
std::unique_ptr<T> systemMember(const std::function<std::unique_ptr<T>()>& maker) {
  std::unique_ptr<T> made = maker ? maker() : nullptr;
  if (!made) made = std::make_unique<Idle>();
  return made;
}

// The one place that holds the live system; the constructor sets it and the destructor clears it.
StillFrameSystem*& liveStillFrameSystem() {
  static StillFrameSystem* system = nullptr;
  return system;
}

// An unchecked downcast: it relies on every view handed to the system being a
// StillFrameScriptDataItem.
StillFrameScriptDataItem* systemItem(StillFrameItemView* view) {
  return static_cast<StillFrameScriptDataItem*>(view);
}

}  // namespace

StillFrameMakers& stillFrameMakers() {
  static StillFrameMakers makers;
  return makers;
}

StillFrameSystem* stillFrameSystem() { return liveStillFrameSystem(); }

// The data is made first because the default input box is built on it. The system makes itself
// reachable last, when all members exist, so a maker that asks stillFrameSystem() does not get
// this one yet.
StillFrameSystem::StillFrameSystem() {
  const StillFrameMakers& makers = stillFrameMakers();
  m_data = std::make_unique<StillFrameData>();
  if (makers.inputBox) m_inputBox = makers.inputBox();
  if (!m_inputBox) m_inputBox = std::make_unique<UnicodeInputBox>(*m_data);
  m_modules = systemMember<StillFrameModules, IdleStillFrameModules>(makers.modules);
  m_flash = std::make_unique<FlashPlayerHost>();
  m_flags |= kCreated;
  liveStillFrameSystem() = this;
}

// The global pointer goes first, and only if it still names this system, as a newer one may have
// taken its place. The explicit resets replace the implicit order, which would destroy m_flash
// before m_modules.
StillFrameSystem::~StillFrameSystem() {
  if (liveStillFrameSystem() == this) liveStillFrameSystem() = nullptr;
  m_modules.reset();
  m_flash.reset();
  m_data.reset();
  m_inputBox.reset();
}

// The modules get the caller's frame. The items get a copy whose first clock is replaced by the
// second, so the caller's frame stays as it was. Only the items' result is returned.
bool StillFrameSystem::update(const TimeFrame& frame) {
  m_modules->update(frame);
  TimeFrame items = frame;
  items.clocks[0] = items.clocks[1];
  return m_data->update(items, true);
}

bool StillFrameSystem::render(int32_t pass) {
  // Nothing to draw is no failure, so the render pass goes on.
  if (!(m_flags & kCreated)) return true;
  return m_data->render(pass);
}

bool StillFrameSystem::hasItems() const { return (m_flags & kCreated) && m_data->itemCount() > 0; }

// The flag is set only after both steps succeed, so allocated() stays false after a failure and
// allocate() may be called again.
bool StillFrameSystem::allocate() {
  if (m_flags & kDeviceAllocated) return logError("Can't allocate stillframe twice");
  if (!m_data->createVertexBuffer()) return false;
  if (!m_flash->restoreDeviceResources()) return false;
  m_flags |= kDeviceAllocated;
  return true;
}

bool StillFrameSystem::allocateItems() {
  if (!m_data->allocateAll()) return false;
  m_flags |= kItemsAllocated;
  return true;
}

// Clears both flags together, since the items' resources go with the device's; allocate() and then
// allocateItems() bring them back.
void StillFrameSystem::releaseDeviceResources() {
  m_data->releaseAll();
  m_flash->releaseDeviceResources();
  m_flags &= ~(kDeviceAllocated | kItemsAllocated);
}

bool StillFrameSystem::clearSelection() { return m_data->clearSelection(); }

void StillFrameSystem::clearAll() { m_data->clear(); }

bool StillFrameSystem::drawScreenQuad() { return m_data->drawScreenQuad(); }

StillFrameDrawQueue& StillFrameSystem::drawQueue() { return *m_data; }

StillFrameItemView* StillFrameSystem::createItem(const char* name) {
  return m_data->create(name);
}

StillFrameItemView* StillFrameSystem::findItem(const char* name) {
  return m_data->findByName(name);
}

// A null item gives false without reaching the registry.
bool StillFrameSystem::deleteItem(StillFrameItemView* item) {
  return item && m_data->deleteItem(systemItem(item));
}

void StillFrameSystem::deleteItemByName(const char* name) { m_data->deleteByName(name); }

bool StillFrameSystem::inputChar(int32_t character) { return m_inputBox->inputChar(character); }

bool StillFrameSystem::inputKey(uint32_t id, bool pressed) {
  return m_inputBox->inputKey(id, pressed);
}

int32_t StillFrameSystem::saveModules(DataStream& stream) { return m_modules->save(stream); }

int32_t StillFrameSystem::loadModules(DataStream& stream) { return m_modules->load(stream); }

// restorePushed reports nothing, so this is true in every case.
bool StillFrameSystem::restoreModules(int32_t pass) {
  m_modules->restorePushed(pass);
  return true;
}
