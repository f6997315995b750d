// The settings readers that the configuration pass runs, in its order. Each
// looks its keys up with a code default and cannot fail. Until its subsystem
// lands a reader is a seam in settings_readers.cpp that reads nothing; the
// subsystem then defines it in its own file and drops the seam.
#pragma once

void readCompanionFollowSettings();
void loadFfpLightSettings();
void readSceneSettings();
void loadRenderSettings();
void loadModelSettings();
void loadLightSettings();
void readAnimationDebugSettings();
void loadParticleSettings();
void loadSpriteSettings();
void loadTextureSettings();
void readSoundDistances();
void readMovieSettings();
void readGameCameraSettings();
void readSceneCameraSettings();
void readSfHelperSettings();
void readExportSettings();
void loadModelActionSettings();
void readCharacterSettings();
void readBoatSettings();
void readPvsSettings();
void readGameIniKeys();
void loadModelRenderSettings();
void readSoundConfig();
void readCompanionSettings();
void readPathfindSettings();
void readSetupDefaults();
void readDefaultButtonBindings();
void readStillFrameSettings();
void readScriptVariablesConfig();
