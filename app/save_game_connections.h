// Connects the application's saved-game body to the game core.
#pragma once

void connectSaveGameBody();
void disconnectSaveGameBody();
