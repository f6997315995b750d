// The XML form of a vector.
#include "core/vector3.h"

#include "core/xml_writer.h"

void Vector3::writeXml(XmlNode& element) const {
  element.setAttribute("class", "Vector");
  element.setAttribute("x", "%f", double(x));
  element.setAttribute("y", "%f", double(y));
  element.setAttribute("z", "%f", double(z));
}
