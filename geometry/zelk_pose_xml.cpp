// The XML element of a pose: one child of the parent named by kind, with the
// pose name, its transform's rows and the kind's settings. Nothing reads it
// back; a volume writes none.
#include <string>

#include "core/text_format.h"
#include "core/xml_writer.h"
#include "geometry/zelk_pose.h"

namespace {

// The element with "No" (only for an index >= 0), "name" and the rows "x",
// "y", "z" and "c" of the transform.
XmlNode* poseElement(const ZelkPose& pose, XmlNode& parent, const char* tag, int32_t index) {
  XmlNode* element = parent.addChild(tag);
  if (index >= 0) element->setAttribute("No", "%i", index);
  element->setAttribute("name", "%s", pose.name());
  static const char* const kRows[] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) pose.transform.axes.row[i].writeXml(*element->addChild(kRows[i]));
  pose.transform.t.writeXml(*element->addChild("c"));
  return element;
}

// The nine values of a camera limit record, separated by blanks.
std::string limitText(const float (&values)[ZelkPose_Camera::kLimitValues]) {
  std::string text;
  for (float v : values) {
    if (!text.empty()) text += ' ';
    text += formatText(63, "%f", double(v));
  }
  return text;
}

}  // namespace

void ZelkPose_Point::writeXml(XmlNode& parent, int32_t index) const {
  poseElement(*this, parent, "point", index);
}

void ZelkPose_Trigger::writeXml(XmlNode& parent, int32_t index) const {
  XmlNode* element = poseElement(*this, parent, "trigger", index);
  size.writeXml(*element->addChild("size"));
}

void ZelkPose_Model::writeXml(XmlNode& parent, int32_t index) const {
  XmlNode* element = poseElement(*this, parent, "model", index);
  element->setAttribute("model", "%s", modelName);
  element->setAttribute("animation", "%s", animation);
  element->setAttribute("face-animation", "%s", faceAnimation);
  element->setAttribute("textureSet", "%i", textureSet);
  size.writeXml(*element->addChild("size"));
}

void ZelkPose_Camera::writeXml(XmlNode& parent, int32_t index) const {
  XmlNode* element = poseElement(*this, parent, "camera", index);
  element->setAttribute("limitLeft", "%s", limitText(limits[kLeft]).c_str());
  element->setAttribute("limitRight", "%s", limitText(limits[kRight]).c_str());
  element->setAttribute("limitUp", "%s", limitText(limits[kUp]).c_str());
  element->setAttribute("limitDown", "%s", limitText(limits[kDown]).c_str());
  element->setAttribute("min_range", "%f", double(minRange));
  element->setAttribute("max_range", "%f", double(maxRange));
}

void ZelkPose_Particle::writeXml(XmlNode& parent, int32_t index) const {
  XmlNode* element = poseElement(*this, parent, "particle", index);
  size.writeXml(*element->addChild("size"));
}

void ZelkPose_Light::writeXml(XmlNode& parent, int32_t index) const {
  XmlNode* element = poseElement(*this, parent, "light", index);
  size.writeXml(*element->addChild("size"));
}
