// The connection point of the path-grid service.
#include "objects/path_grid_service.h"

namespace {

// Holds the one connected path-grid service, which it does not own, and passes grid lookups on to
// it; with no service or no name a lookup gives null.
PathGridService* g_pathGridService = nullptr;

}  // namespace

void setPathGridService(PathGridService* service) { g_pathGridService = service; }
PathGridService* pathGridService() { return g_pathGridService; }

PathGridCells* findPathGrid(const char* resourceName) {
  if (!g_pathGridService || !resourceName) return nullptr;
  return g_pathGridService->findGrid(resourceName);
}
