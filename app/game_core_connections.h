// Connects what the game core's loading frame asks of later subsystems: the
// sound system's update and the 2D interface's update.
#pragma once

void connectGameCoreServices();
void disconnectGameCoreServices();
