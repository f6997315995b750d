// The grid model (model kind 2): a model whose body is one path grid, read
// and written whole with the model header; it has nothing to load in the
// data step and nothing on the device.
#pragma once

#include <cstdint>
#include <string>

#include "characters/path_grid.h"
#include "geometry/zelk_model.h"

class ZelkModelGrid : public ZelkModel {
 public:
  ZelkModelGrid();
  ~ZelkModelGrid() override;

  uint32_t modelKind() const override { return ZelkModelKind_Grid; }
  uint32_t reservedQuery() const override { return 0; }
  void releaseData() override {}
  bool allocate(const char*) override { return true; }
  bool deallocate(int) override { return true; }
  bool isAllocatable() const override { return true; }
  bool resetAllocated() override { return true; }
  void describeXml(XmlNode&) const override {}
  Vector3 computeSize() const override { return Vector3(); }
  bool registerLights(const char*) override { return true; }
  bool validateTextures() override { return true; }
  // Frees the rows and the node pool; the header values stay. True.
  bool release() override;
  void releaseUnusedDeviceData() override {}
  // The grid body in header mode; nothing, and 0, in data mode.
  int32_t read(DataStream& stream, bool headerMode, const char* modelName) override;
  int32_t write(DataStream& stream, bool headerMode) override;

  PathGrid grid;

 private:
  std::string m_name;  // the resource name the grid was read under
};

// The grid of a model, or null when it is not a grid model.
PathGrid* pathGridOfModel(ZelkModel* model);

// Makes the model factory create grid models for kind 2.
void installGridModelMaker();
