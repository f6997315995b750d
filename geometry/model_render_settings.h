// The model instancing setting (section render), read at every
// configuration pass.
#pragma once

struct ModelRenderSettings {
  // Models of one key wait in a mesh's pending list until this many can
  // share a group; negative switches instancing off.
  int minInstancesPerGroup = 2;
};

ModelRenderSettings& modelRenderSettings();

void loadModelRenderSettings();
