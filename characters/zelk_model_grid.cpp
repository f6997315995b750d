// The grid model's operations.
#include "characters/zelk_model_grid.h"

#include "core/debug_switches.h"
#include "core/log.h"

// Lets a path grid travel as a model: the factory makes one, read fills its grid from the header
// step, and pathGridOfModel hands that grid out as a pointer into the model, which still owns it.
ZelkModelGrid::ZelkModelGrid() = default;
ZelkModelGrid::~ZelkModelGrid() = default;

bool ZelkModelGrid::release() {
  if (debugSwitch(DEBUG_RESOURCE_LOG)) logResource("Release path finding grid [%s]", m_name.c_str());
  grid.clear();
  return true;
}

int32_t ZelkModelGrid::read(DataStream& stream, bool headerMode, const char* modelName) {
  // The name is taken in both modes, since release logs it.
  m_name = modelName ? modelName : "";
  if (!headerMode) return 0;
  return grid.read(stream);
}

int32_t ZelkModelGrid::write(DataStream& stream, bool headerMode) {
  if (!headerMode) return 0;
  return grid.write(stream);
}

PathGrid* pathGridOfModel(ZelkModel* model) {
  if (!model || model->modelKind() != ZelkModelKind_Grid) return nullptr;
  ZelkModelGrid* grid = dynamic_cast<ZelkModelGrid*>(model);
  return grid ? &grid->grid : nullptr;
}

void installGridModelMaker() {
  setGridModelMaker([]() -> ZelkModel* { return new ZelkModelGrid(); });
}
