// Connects what the game core asks of later subsystems: the loading frame's
// sound and 2D interface updates, and their shares in loading and releasing
// scenes; and the render core's device loss, which unloads the animations.
#pragma once

void connectGameCoreServices();
void disconnectGameCoreServices();
