// Finding a model's element by name and showing or hiding one by index.
#include <algorithm>
#include <cctype>
#include <string>

#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_element.h"

// Finds an element's index in the model data by lowercased name and shows or hides a model's
// element by such an index. A failed search gives -1, which the range check of the second function
// turns down.
int32_t findModelElement(Model& model, const char* name) {
  ZelkModelDefault* data = model.data();
  if (!data || !name) return -1;
  std::string wanted(name, std::min<size_t>(std::char_traits<char>::length(name), 127));
  for (char& c : wanted) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (size_t i = 0; i < data->elements.size(); ++i) {
    if (data->elements[i] && data->elements[i]->name == wanted) return int32_t(i);
  }
  return -1;
}

bool setModelElementShown(Model& model, int32_t index, bool shown) {
  if (index < 0 || index >= int32_t(model.elements.size()) || !model.elements[size_t(index)]) {
    return false;
  }
  ModelElement& element = *model.elements[size_t(index)];
  if (element.shown() == shown) return false;
  element.setShown(shown);
  // Only showing marks the lighting as due; hiding leaves both flags as they were.
  if (shown) model.flags |= Model::kLightsDue | Model::kLightSetDue;
  return true;
}
