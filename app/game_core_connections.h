// Connects what the game core asks of later subsystems: the loading frame's
// sound and 2D interface updates, and their shares in loading and releasing
// scenes.
#pragma once

void connectGameCoreServices();
void disconnectGameCoreServices();
