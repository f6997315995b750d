// What of GL's state the frame benches' own reads and fills of the back
// buffer change, saved while this lives and put back at its end, so that a
// replay starts where the recorded frame ended.
#pragma once

#include <epoxy/gl.h>

class SavedGlState {
 public:
  SavedGlState() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_read);
    glGetIntegerv(GL_PACK_ALIGNMENT, &m_packAlignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &m_packRowLength);
    glGetBooleanv(GL_COLOR_WRITEMASK, m_mask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, m_clear);
    m_scissor = glIsEnabled(GL_SCISSOR_TEST);
  }
  ~SavedGlState() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(m_read));
    glPixelStorei(GL_PACK_ALIGNMENT, m_packAlignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, m_packRowLength);
    glColorMask(m_mask[0], m_mask[1], m_mask[2], m_mask[3]);
    glClearColor(m_clear[0], m_clear[1], m_clear[2], m_clear[3]);
    if (m_scissor) {
      glEnable(GL_SCISSOR_TEST);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
  }

 private:
  GLint m_draw = 0, m_read = 0, m_packAlignment = 4, m_packRowLength = 0;
  GLboolean m_mask[4] = {};
  GLfloat m_clear[4] = {};
  GLboolean m_scissor = GL_FALSE;
};
