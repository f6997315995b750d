// Connects what the world and the sound scripts ask of the sound system and
// of the game-world facade: scene sounds made as global sounds kept out of
// the channel lists, and the scripts' scene sounds through the facade.
#pragma once

void connectSoundServices();
void disconnectSoundServices();
