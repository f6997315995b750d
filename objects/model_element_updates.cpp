// What a model runs over its elements before it is drawn: the skinning of
// each shown element's current level and the wave parameters of its
// materials.
#include "objects/model.h"
#include "objects/model_element.h"

void updateModelSkinning(Model& model) {
  const bool forced = (model.flags & Model::kSkinningDue) != 0;
  model.flags &= ~Model::kSkinningDue;
  for (auto& element : model.elements) {
    if (element && element->shown()) element->updateBones(forced);
  }
}

void applyModelMaterialParameters(Model& model) {
  // Reading the parameters may reach the model again through the script
  // variables; the bit keeps that from starting a second pass.
  if (model.flags & Model::kApplyingMaterials) return;
  model.flags |= Model::kApplyingMaterials;
  for (auto& element : model.elements) {
    if (element) element->applyMaterialParameters();
  }
  model.flags &= ~(Model::kApplyingMaterials | Model::kMaterialsDue);
}
