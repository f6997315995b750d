// An open interface module: the game object of kind 13 that owns the
// module's script state. The module manager opens, keeps and deletes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "objects/game_object.h"
#include "render/resource_item.h"

class SFModuleData;
class SFModuleDataHeader;
class SFModuleScript;
class SFModuleScriptManager;

class SFModule : public GameObject, public ResourceReferrer {
 public:
  static constexpr uint32_t kRegistered = 1u << 0;

  // `manager` is told when the module goes, however it goes.
  SFModule(SFModuleData& data, SFModuleScriptManager* manager);
  ~SFModule() override;

  SFModuleScript& script() const { return *m_script; }
  SFModuleData& dataEntry() const { return m_data; }
  // The loaded data, or null.
  const SFModuleDataHeader* data() const;
  const std::string& codeName() const { return m_codeName; }
  const std::string& className() const { return m_className; }
  bool isInstance() const;
  bool registered() const { return (flags & kRegistered) != 0; }
  void detachManager() { m_manager = nullptr; }
  SFModuleScriptManager* manager() const { return m_manager; }
  // The handle it was made with: the repository clears the handle itself
  // before it deletes an object, the other modules still need to forget it.
  ObjectHandle madeHandle() const { return m_madeHandle; }

  // GameObject
  GameObjectType objectType() const override { return GameObjectType_SFMODULE; }
  const char* instanceName() const override { return m_codeName.c_str(); }
  ObjectHandle ownerHandle() const override { return ObjectHandle(); }
  bool push() override;
  bool pop(bool flag) override;
  // The module payload (sf_module_save.cpp).
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool validate() override { return true; }
  bool updateStep(const TimeFrame&, uint32_t) override { return true; }
  bool animateStep(const TimeFrame& frame, uint32_t stagger) override;
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override;

  // ResourceReferrer
  const char* referrerName() const override { return resourceName(); }

  uint32_t flags = 0;

 private:
  SFModuleData& m_data;
  SFModuleScriptManager* m_manager;
  ObjectHandle m_madeHandle;
  std::string m_codeName;
  std::string m_className;
  std::unique_ptr<SFModuleScript> m_script;
};
