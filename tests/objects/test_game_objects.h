// Small game objects for the repository and link tests: a kind, an instance
// name and a u32 payload, optional positions and bones; a repository that is
// the global one while a test lives; and a loading facade that makes such
// objects for chosen kinds.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/field_io.h"
#include "core/log.h"
#include "objects/game_object.h"
#include "objects/object_loading_services.h"
#include "objects/object_repository.h"

class TestObject : public GameObject {
 public:
  TestObject(GameObjectType type, const char* resource, std::string instance = "",
             ObjectHandle owner = ObjectHandle(), uint32_t parameter = 0)
      : GameObject(resource),
        type(type),
        instance(std::move(instance)),
        owner(owner),
        parameter(parameter) {}
  ~TestObject() override {
    if (deletions) deletions->push_back(instance);
  }

  // A load that reads its payload and then refuses it, logging `refusal`
  // when there is one.
  bool refuseLoad = false;
  std::string refusal;

  GameObjectType objectType() const override { return type; }
  uint32_t creationParameter() const override { return parameter; }
  const char* instanceName() const override { return instance.c_str(); }
  ObjectHandle ownerHandle() const override { return owner; }
  bool push() override { return true; }
  bool pop(bool) override { return true; }
  // Payload: u32 value, then the instance name with a u8 length.
  int32_t save(DataStream& stream) override {
    FieldWriter w(stream);
    w.u32(payload).text8(instance);
    return w.result();
  }
  int32_t load(DataStream& stream) override {
    FieldReader r(stream);
    r.u32(payload).text8(instance, 127);
    if (r && refuseLoad) {
      if (!refusal.empty()) logError("%s", refusal.c_str());
      return -1;
    }
    return r.result();
  }
  bool validate() override { return true; }
  bool isDisplayed() const override { return displayed; }
  bool getWorldTransform(Matrix34& out) override {
    if (!hasPositions) return GameObject::getWorldTransform(out);
    out = world;
    return true;
  }
  bool getBoneWorldTransform(Matrix34& out, int32_t bone) override {
    if (!hasPositions) return GameObject::getBoneWorldTransform(out, bone);
    if (bone < 0 || size_t(bone) >= boneWorlds.size()) return false;
    out = boneWorlds[size_t(bone)];
    return true;
  }
  int32_t findBone(const char* name) override {
    if (!hasPositions) return GameObject::findBone(name);
    for (size_t i = 0; i < boneNames.size(); ++i) {
      if (boneNames[i] == name) return int32_t(i);
    }
    return -1;
  }
  bool updateStep(const TimeFrame&, uint32_t) override { return true; }
  bool animateStep(const TimeFrame&, uint32_t) override { return true; }
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override { return true; }

  GameObjectType type;
  std::string instance;
  ObjectHandle owner;
  uint32_t parameter;
  uint32_t payload = 0;
  bool displayed = false;
  bool hasPositions = false;
  Matrix34 world{1.0f};
  std::vector<std::string> boneNames;
  std::vector<Matrix34> boneWorlds;
  // When set, the destructor appends the instance name.
  std::vector<std::string>* deletions = nullptr;
};

// A fresh repository is the global one for the scope's life.
class RepositoryScope {
 public:
  RepositoryScope() : m_previous(g_objects) { g_objects = &repository; }
  ~RepositoryScope() {
    repository.releaseAll();
    g_objects = m_previous;
  }
  RepositoryScope(const RepositoryScope&) = delete;
  RepositoryScope& operator=(const RepositoryScope&) = delete;

  ObjectRepository repository;

 private:
  ObjectRepository* m_previous;
};

// The loading facade of the tests: makes a `TestObject` of every kind it
// can and records what it was asked for; triggers are refused as without a
// facade. Connected for its life.
class TestObjectFactory : public ObjectLoadingRefusals {
 public:
  struct Request {
    GameObjectType type;
    std::string name;
    uint32_t owner;
    uint32_t parameter;
  };

  TestObjectFactory() {
    m_previous = objectServices().loading;
    objectServices().loading = this;
  }
  ~TestObjectFactory() override { objectServices().loading = m_previous; }

  GameObject* createParticleForLoading(const char* name, ObjectHandle owner) override {
    return make(GameObjectType_PARTICLE, name, owner, 0);
  }
  GameObject* createModelForLoading(const char* name, ObjectHandle owner) override {
    return make(GameObjectType_MODEL, name, owner, 0);
  }
  GameObject* createSceneForLoading(const char* name) override {
    return make(GameObjectType_SCENE, name, ObjectHandle(), 0);
  }
  GameObject* createSoundForLoading(const char* name, uint32_t channel,
                                    ObjectHandle owner) override {
    return make(GameObjectType_SOUND, name, owner, channel);
  }
  GameObject* createLightForLoading(const char* name, ObjectHandle owner) override {
    return make(GameObjectType_LIGHT, name, owner, 0);
  }
  GameObject* createDialogForLoading(const char* name, ObjectHandle owner) override {
    return make(GameObjectType_DIALOG, name, owner, 0);
  }
  GameObject* createSpriteForLoading(const char* name, ObjectHandle owner) override {
    return make(GameObjectType_SPRITE, name, owner, 0);
  }
  GameObject* createGridForLoading(const char* name, ObjectHandle owner) override {
    return make(GameObjectType_GRID, name, owner, 0);
  }
  GameObject* createSfModuleForLoading(const char* name, ObjectHandle owner) override {
    return make(GameObjectType_SFMODULE, name, owner, 0);
  }

  std::vector<Request> requests;
  // Made objects refuse their payloads, explaining with this line when it
  // is not empty.
  bool refusePayloads = false;
  std::string payloadRefusal;

 private:
  GameObject* make(GameObjectType type, const char* name, ObjectHandle owner, uint32_t parameter) {
    requests.push_back({type, name, owner.value(), parameter});
    auto* object = new TestObject(type, name, "", owner, parameter);
    object->refuseLoad = refusePayloads;
    object->refusal = payloadRefusal;
    return object;
  }

  ObjectLoadingService* m_previous;
};
