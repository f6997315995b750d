// The game core writes and reads a saved game's body through the
// application, which owns the order of the sections.
#include "app/save_game_connections.h"

#include "app/application.h"
#include "world/save_game_services.h"

namespace {

class ApplicationSaveGameBody : public SaveGameBodyService {
 public:
  int32_t saveState(DataStream& stream) override { return g_app ? g_app->savedBody.saveState(stream) : -1; }
  int32_t loadState(DataStream& stream) override { return g_app ? g_app->savedBody.loadState(stream) : -1; }
};

ApplicationSaveGameBody g_body;

}  // namespace

void connectSaveGameBody() { saveGameBodyService() = &g_body; }

void disconnectSaveGameBody() {
  if (saveGameBodyService() == &g_body) saveGameBodyService() = nullptr;
}
