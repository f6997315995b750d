// The particles and lights a model's data attaches to the model: made by
// the model's owner scene, linked to the model (to its bone where one is
// named) and held here by handle, so that the model shows, hides and
// releases them with itself.
#pragma once

#include <string>
#include <vector>

#include "core/matrix34.h"
#include "objects/object_handle.h"

class Model;
struct ParticleAttachment;

class ModelAttachments {
 public:
  explicit ModelAttachments(Model& model) : m_model(model) {}
  ModelAttachments(const ModelAttachments&) = delete;
  ModelAttachments& operator=(const ModelAttachments&) = delete;

  bool createParticles(const Matrix34& placement);
  bool createLights(const Matrix34& placement);
  ObjectHandle attachParticle(const ParticleAttachment& attachment, const Matrix34& placement);
  void detachParticle(const char* attachmentName);
  // The owner scene deletes the lights and removes the particles.
  void release();
  void setLightsShown(bool shown);
  // "<instance>.<name>", at most the model's name limit.
  std::string attachmentName(const char* name) const;

  // One slot per light of the model data (null where none was made).
  std::vector<ObjectHandle> lightHandles;
  std::vector<ObjectHandle> particleHandles;

 private:
  Model& m_model;
};
