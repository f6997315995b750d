// Grid resources: the holder's resource object around the grid model and
// the check every user of a grid makes.
#include "characters/path_grid_data_manager.h"

#include "characters/path_grid.h"
#include "characters/zelk_model_grid.h"
#include "geometry/model_files.h"
#include "geometry/zelk_model.h"

// Wraps an owned model as the resource of a holder: readHeader creates the wrapper once the header
// yields a model, the later loading and freeing calls pass to that model, and loadedPathGrid loads
// a missing header on demand before handing out the grid.
ZelkGridData::ZelkGridData(ZelkModel* model) : m_model(model) {}

ZelkGridData::~ZelkGridData() { delete m_model; }

int32_t ZelkGridData::readHeader(const char* name, DataStream& stream,
                                 ResourceHolder<ZelkGridData>& holder) {
  ZelkModel* model = nullptr;
  const int32_t result = readModelHeader(name, stream, model);
  // Depends on the model alone, so the holder gets it even when the result is an error.
  if (model) holder.resource = new ZelkGridData(model);
  return result;
}

PathGrid* ZelkGridData::grid() const { return pathGridOfModel(m_model); }

void ZelkGridData::freeData() {
  if (m_model) m_model->releaseData();
}

bool ZelkGridData::allocate(const char* name) { return m_model && m_model->allocate(name); }

void ZelkGridData::releaseAllocation(int flag) {
  if (m_model) m_model->deallocate(flag);
}

int32_t ZelkGridData::readData(DataStream& stream, const char* name) {
  return m_model ? m_model->readData(stream, name) : 0;
}

void ZelkGridData::prepareDelete(const char* name) {
  if (m_model) m_model->prepareDelete(name);
}

PathGrid* loadedPathGrid(ResourceHolder<ZelkGridData>& holder) {
  // A busy holder without its header is not waited for; the caller gets null.
  if (!holder.headerLoaded() && (holder.isBusy() || !holder.loadHeader())) return nullptr;
  return holder.resource ? holder.resource->grid() : nullptr;
}
