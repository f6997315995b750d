// The global pointers of the application's long-lived services. The
// application sets each one when it builds the service and clears it when it
// deletes it.
#include "animation/animation_data_managers.h"
#include "app/game_setup.h"
#include "characters/path_grid_data_manager.h"
#include "core/config_store.h"
#include "files/file_database.h"
#include "geometry/light_set_library.h"
#include "input/input_system.h"
#include "logic/dialog_data_manager.h"
#include "logic/quest_data_manager.h"
#include "logic/quest_logic.h"
#include "objects/object_repository.h"
#include "render/render_core.h"
#include "render/video_system.h"
#include "render/world_data_managers.h"
#include "script/script_engine.h"
#include "script/script_variables.h"
#include "script/timer_core.h"
#include "sound/sound_system.h"
#include "world/save_game.h"

GameSetup* g_gameSetup = nullptr;
PathGridDataManager* g_pathGrids = nullptr;
SceneActionDataManager* g_sceneActions = nullptr;
WaypointDataManager* g_waypointData = nullptr;
SkyDataManager* g_skyData = nullptr;
