// Model data (`ZelkModel`): the shared, read-only description of one model
// file that every model object showing that model draws and animates. The
// default kind (`ZelkModelDefault`) holds the elements with their three
// levels of detail, the rule block, the lights, the particle attachments
// and the action items. The model-data resource manager owns it: the header
// step creates and fills it from the ".mh4" file, the data step reads the
// ".mx4" body into it, the allocation step makes the device buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/vector3.h"
#include "geometry/model_action_item.h"
#include "geometry/model_property.h"
#include "geometry/particle_attachment.h"
#include "geometry/zelk_mesh.h"
#include "render/render_resource_kinds.h"

class DataStream;
class LightDataManager;
class MeshAnimInstance;
class XmlNode;
class ZelkLight;

enum ZelkModelKind : uint32_t {
  ZelkModelKind_Default = 0,
  ZelkModelKind_Sprite = 1,
  ZelkModelKind_Grid = 2,
};

// "default", "sprite", "grid"; null for another code.
const char* modelKindName(uint32_t kind);

class ZelkModel : public ZelkModelData {
 public:
  static constexpr int kHeaderFloats = 12;  // the last three: source position

  ZelkModel();
  // Logs " ZelkModel  game context not released" while a context is set.
  ~ZelkModel() override;
  ZelkModel(const ZelkModel&) = delete;
  ZelkModel& operator=(const ZelkModel&) = delete;

  virtual uint32_t modelKind() const = 0;
  int32_t dataKind() const override { return int32_t(modelKind()); }
  virtual uint32_t reservedQuery() const = 0;
  virtual void releaseData() = 0;
  // The context of the device allocation is the model's name, which the
  // meshes' messages carry.
  bool allocate(const char* modelName) override = 0;
  virtual bool deallocate(int mode) = 0;
  virtual bool isAllocatable() const = 0;
  virtual bool resetAllocated() = 0;
  virtual void describeXml(XmlNode& node) const = 0;
  virtual Vector3 computeSize() const = 0;
  virtual bool registerLights(const char* modelName) = 0;
  virtual bool validateTextures() = 0;
  virtual bool release() = 0;
  virtual void releaseUnusedDeviceData() = 0;
  // The bytes read or written, or the first negative result.
  virtual int32_t read(DataStream& stream, bool headerMode, const char* modelName) = 0;
  virtual int32_t write(DataStream& stream, bool headerMode) = 0;

  // The resource holder's steps, mapped onto the operations above.
  void freeData() override { releaseData(); }
  void releaseAllocation(int flag) override { deallocate(flag); }
  int32_t readData(DataStream& stream, const char* name) override;
  void prepareDelete(const char* name) override;
  void maintain() override { releaseUnusedDeviceData(); }

  Vector3 sourcePosition() const {
    return Vector3(headerBlock[9], headerBlock[10], headerBlock[11]);
  }

  bool allocated = false;
  float headerBlock[kHeaderFloats] = {};
  uint32_t headerWord = 0;
  // The render-side context a model object attaches; not owned.
  void* gameContext = nullptr;
};

// One element of a model, drawn with one of three levels of detail.
struct ModelElementData {
  static constexpr int kLods = 3;
  enum Flag : uint32_t {
    kHidden = 0x1,          // stored name ended in "_hide"
    kNoRootBone = 0x2,      // some LOD's bones do not start with "root"
    kExtras = 0x4,          // the three extras are stored
    kBakedAnimation = 0x8,  // some LOD has a baked animation
    kCastsShadow = 0x10,
    kAllReceiveShadow = 0x20,
    kReceivesShadow = 0x40,
  };

  std::string name;  // as stored, at most 127 characters
  ZelkMesh meshes[kLods];  // 0 the most detailed
  uint32_t extras[3] = {};
  uint32_t flags = 0;
};

class ZelkModelDefault : public ZelkModel {
 public:
  ZelkModelDefault();
  // Logs " ZelkModel not all elements released" and " ZelkModel not all
  // lights released" for what remains, then frees it.
  ~ZelkModelDefault() override;

  uint32_t modelKind() const override { return ZelkModelKind_Default; }
  uint32_t reservedQuery() const override { return 0; }
  void releaseData() override;
  bool allocate(const char* modelName) override;
  bool deallocate(int mode) override;
  bool isAllocatable() const override { return true; }
  bool resetAllocated() override;
  void describeXml(XmlNode& node) const override;
  Vector3 computeSize() const override;
  bool registerLights(const char* modelName) override;
  bool validateTextures() override;
  bool release() override;
  void releaseUnusedDeviceData() override;
  int32_t read(DataStream& stream, bool headerMode, const char* modelName) override;
  int32_t write(DataStream& stream, bool headerMode) override;

  // The anim instance of the mesh at that LOD of that element; none when
  // the mesh has no bones or the element or LOD does not exist.
  MeshAnimInstance* createAnimInstance(int32_t element, int32_t lod);

  std::vector<std::unique_ptr<ModelElementData>> elements;
  ModelProperty property;
  std::vector<std::unique_ptr<ZelkLight>> lights;
  std::vector<ParticleAttachment> attachments;
  std::vector<ModelActionItemData> actionItems;

 private:
  // Drops the lights, letting their holders go of them first.
  void freeLights();

  // The model name the lights were registered under.
  std::string m_lightOwner;
  // The light data the lights were registered in: their holders must let
  // go of the records also when the render core is already being taken
  // down (and no longer reachable) as the model data is freed.
  LightDataManager* m_lightManager = nullptr;
};

// A new model of the kind; null for an unknown kind and, while no grid
// maker is installed, for grids (logged).
ZelkModel* createZelkModel(uint32_t kind);

// Grid models (kind 2) belong to navigation, which installs their maker at
// start-up; null uninstalls.
using ZelkModelMaker = ZelkModel* (*)();
void setGridModelMaker(ZelkModelMaker maker);
ZelkModelMaker gridModelMaker();

// `read` in header mode, then `registerLights` (its result ignored) when
// the read did not fail; the read result.
int32_t loadModelBody(ZelkModel& model, DataStream& stream, const char* modelName);
