// The single owner of the 2D interface: the item registry, the text input
// box, the module manager and the Flash movie host. The render core creates
// it, drives it through the frame (device objects, resources, update,
// passes) and deletes it; saves reach the interface modules through it, and
// input offers it keys and characters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/matrix34.h"
#include "render/still_frame_services.h"

class DataStream;
class FlashPlayerHost;
class StillFrameData;
struct lua_State;

// What the system asks of the module manager (built after the interface).
class StillFrameModules {
 public:
  virtual ~StillFrameModules() = default;
  virtual bool update(const TimeFrame& frame) = 0;
  virtual int32_t save(DataStream& stream) = 0;
  virtual int32_t load(DataStream& stream) = 0;
  virtual void restorePushed(int32_t pass) = 0;
};

// The text input box: typed characters and keys while it has the focus.
class StillFrameInputBox {
 public:
  virtual ~StillFrameInputBox() = default;
  virtual bool inputChar(int32_t character) = 0;
  virtual bool inputKey(uint32_t id, bool pressed) = 0;
};

// Makers of the members built outside the interface; the application sets
// them before the render core makes the system. Without a maker the input
// box is the interface's own text input box, and the module manager does
// nothing and takes nothing.
struct StillFrameMakers {
  std::function<std::unique_ptr<StillFrameModules>()> modules;
  std::function<std::unique_ptr<StillFrameInputBox>()> inputBox;
};
StillFrameMakers& stillFrameMakers();

class StillFrameSystem : public StillFrameService {
 public:
  static constexpr uint32_t kCreated = 1;
  static constexpr uint32_t kDeviceAllocated = 2;
  static constexpr uint32_t kItemsAllocated = 4;

  StillFrameSystem();
  ~StillFrameSystem() override;
  StillFrameSystem(const StillFrameSystem&) = delete;
  StillFrameSystem& operator=(const StillFrameSystem&) = delete;

  // StillFrameService
  bool allocate() override;
  bool allocated() const override { return (m_flags & kDeviceAllocated) != 0; }
  bool allocateItems() override;
  void releaseDeviceResources() override;
  bool clearSelection() override;
  void clearAll() override;
  bool render(int32_t pass) override;
  bool hasItems() const override;
  bool update(const TimeFrame& frame) override;
  bool drawScreenQuad() override;
  StillFrameDrawQueue& drawQueue() override;
  StillFrameItemView* createItem(const char* name) override;
  StillFrameItemView* findItem(const char* name) override;
  bool deleteItem(StillFrameItemView* item) override;
  void deleteItemByName(const char* name) override;
  StillFrameItemView* itemFromScript(lua_State* state, int index) override;

  bool inputChar(int32_t character);
  bool inputKey(uint32_t id, bool pressed);
  int32_t saveModules(DataStream& stream);
  int32_t loadModules(DataStream& stream);
  bool restoreModules(int32_t pass);
  // "StillFrame", "UnicodeEdit" and "Texture" (still_frame_system_script.cpp).
  bool registerScriptClasses(lua_State* state);

  uint32_t flags() const { return m_flags; }
  StillFrameData& data() { return *m_data; }
  StillFrameModules& modules() { return *m_modules; }
  StillFrameInputBox& inputBox() { return *m_inputBox; }
  FlashPlayerHost& flashHost() { return *m_flash; }

 private:
  uint32_t m_flags = 0;
  std::unique_ptr<StillFrameData> m_data;
  std::unique_ptr<StillFrameInputBox> m_inputBox;
  std::unique_ptr<StillFrameModules> m_modules;
  std::unique_ptr<FlashPlayerHost> m_flash;
};

// The render core's interface system, or null.
StillFrameSystem* stillFrameSystem();
