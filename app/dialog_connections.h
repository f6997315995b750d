// Connects what dialogs ask of the game world: the application's game-world
// operations on the current scene as the dialogs' world, and the dialog
// data manager as the maker of the scenes' dialogs.
#pragma once

void connectDialogServices();
void disconnectDialogServices();
