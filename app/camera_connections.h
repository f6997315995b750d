// Connects what the scene camera asks of the application.
#pragma once

void connectCameraServices();
void disconnectCameraServices();
