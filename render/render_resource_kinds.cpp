/*
 * Makes a movie resource from its name alone, cut to 127 characters; a null name gives an empty
 * one.
 */
#include "render/render_resource_kinds.h"

MovieBinkData::MovieBinkData(const char* name) {
  int n = 0;
  for (; name && name[n] && n < kNameMax; ++n) m_name[n] = name[n];
  m_name[n] = '\0';
}

int32_t MovieBinkData::readHeader(const char* name, DataStream& stream,
                                  ResourceHolder<MovieBinkData>& holder) {
  holder.resource = new MovieBinkData(name);
  return 0;
}
