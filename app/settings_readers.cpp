// Seams of the settings readers whose subsystems have not landed yet: they
// read nothing. A subsystem that lands defines its reader and removes the
// line here.
#include "app/settings_readers.h"

void readCompanionFollowSettings() {}
void loadFfpLightSettings() {}
void readSceneSettings() {}
void loadRenderSettings() {}
void loadModelSettings() {}
void loadLightSettings() {}
void readAnimationDebugSettings() {}
void loadParticleSettings() {}
void loadSpriteSettings() {}
void loadTextureSettings() {}
void readSoundDistances() {}
void readMovieSettings() {}
void readGameCameraSettings() {}
void readSceneCameraSettings() {}
void readSfHelperSettings() {}
void loadModelActionSettings() {}
void readCharacterSettings() {}
void readBoatSettings() {}
void readPvsSettings() {}
void readGameIniKeys() {}
void loadModelRenderSettings() {}
void readSoundConfig() {}
void readCompanionSettings() {}
void readPathfindSettings() {}
void readSetupDefaults() {}
void readDefaultButtonBindings() {}
void readStillFrameSettings() {}
