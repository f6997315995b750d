// Model render contexts under test: a resource "crate" whose data is built
// here (every element with the same part count on each level), models of it
// in a fake scene, and its context attached to the resource's link in render
// lists of the test. Each model's parts are made drawable by hand (materials
// that pass the part test, bounding spheres of radius 0 at the model's
// position) so that the distances are exact.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh_instance.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_context.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "render/render_lists.h"
#include "render/video_system.h"
#include "tests/objects/model_fakes.h"
#include "tests/objects/test_game_objects.h"

class ContextKit {
 public:
  ContextKit(int32_t elements, int32_t parts) : resource("crate") {
    savedLists = g_renderLists;
    g_renderLists = &lists;
    savedVideo = g_video;
    g_video = &video;
    video.profile().details = 1;
    video.profile().shadows = 1;
    auto made = std::make_unique<ZelkModelDefault>();
    for (int32_t j = 0; j < elements; ++j) {
      auto element = std::make_unique<ModelElementData>();
      element->name = "part" + std::to_string(j);
      for (ZelkMesh& mesh : element->meshes) {
        for (int32_t k = 0; k < parts; ++k) {
          auto part = std::make_unique<MeshPart>();
          part->material.header.type = 3;
          mesh.parts.push_back(std::move(part));
        }
      }
      made->elements.push_back(std::move(element));
    }
    data = made.get();
    resource.holder.resource = made.release();
    resource.holder.flags |= ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kAllocated;
    resource.link.setName(resource.name());
    context = new ModelContext(&resource.link, resource);
    EXPECT_TRUE(resource.link.attach(context));
  }
  ~ContextKit() {
    for (int32_t j = 0; j < int32_t(data->elements.size()); ++j) {
      for (ZelkMesh& mesh : data->elements[size_t(j)]->meshes) {
        for (auto& g : mesh.instanceGroups) g->members.clear();
        mesh.instanceGroups.clear();
      }
    }
    for (auto& m : models) {
      for (auto& e : m->elements) {
        for (ModelElementLod& lod : e->lods) lod.materials.clear();
        e->flags &= ~(ModelElement::kPushed | ModelElement::kInstanced);
      }
    }
    context->instances.release();
    resource.link.detach();
    models.clear();
    resource.holder.flags &= ~ResourceHolderBase::kAllocated;
    data->release();
    g_renderLists = savedLists;
    g_video = savedVideo;
  }

  // A model at `position` (its parts at squared distance |position|^2 from
  // an eye at the origin), shown, present and drawn this frame, each
  // element pushed at LOD 0 with `key` = state counter + sort key.
  Model& add(const Vector3& position, int32_t key = 7) {
    const std::string name = "crate_" + std::to_string(models.size() + 1);
    auto model = std::make_unique<Model>(&scene, resource, name.c_str());
    EXPECT_TRUE(model->buildElements(int32_t(data->elements.size())));
    model->flags |= Model::kShown | Model::kPresent | Model::kForceVisible;
    Matrix34 at(1.0f);
    at.t = position;
    for (int32_t j = 0; j < int32_t(model->elements.size()); ++j) {
      ModelElement& e = *model->elements[size_t(j)];
      e.flags |= ModelElement::kVisible | ModelElement::kPushed | ModelElement::kShown;
      e.currentLod = 0;
      e.sortKey = 3;
      for (int32_t i = 0; i < ModelElement::kLods; ++i) {
        ModelElementLod& lod = e.lods[i];
        lod.materials.clear();
        for (int32_t k = 0; k < data->elements[size_t(j)]->meshes[i].partCount(); ++k) {
          auto part = std::make_unique<ModelElementPart>();
          part->material.header.opacity = 1.0f;
          part->material.stateCounter = key - 3;
          part->box.setupHalfSizes(at, Vector3(0.0f, 0.0f, 0.0f));
          lod.materials.push_back(std::move(part));
        }
      }
    }
    models.push_back(std::move(model));
    context->instances.append(models.back().get());
    return *models.back();
  }

  ModelElementPart& part(Model& m, int32_t j, int32_t k, int32_t lod = 0) {
    return *m.elements.at(size_t(j))->lods[lod].materials.at(size_t(k));
  }

  // Puts the models' element j into one instancing group of its mesh at
  // LOD 0, in the order given.
  MeshInstance& group(int32_t j, const std::vector<Model*>& members) {
    ZelkMesh& mesh = data->elements.at(size_t(j))->meshes[0];
    mesh.instanceGroups.push_back(std::make_unique<MeshInstance>(mesh, MeshInstanceKey{}));
    MeshInstance& g = *mesh.instanceGroups.back();
    for (Model* m : members) {
      m->elements.at(size_t(j))->flags |= ModelElement::kInstanced;
      g.members.push_back(m->elements.at(size_t(j)).get());
    }
    return g;
  }

  // The lists' prepare with the eye at the origin.
  void prepare() {
    for (RenderDrawRow& row : lists.rows) emptyDrawBuckets(row);
    resource.link.prepareFrame(Matrix34(1.0f));
  }

  // The entries of the bucket of `key` in `row`; empty when there is none.
  std::vector<RenderDrawEntry> entries(int32_t row, int32_t key) const {
    for (const RenderDrawBucket& b : lists.rows[row]) {
      if (b.key == key) return std::vector<RenderDrawEntry>(b.entries, b.entries + b.count);
    }
    return {};
  }
  int32_t entryCount() const {
    int32_t n = 0;
    for (const RenderDrawRow& row : lists.rows) {
      for (const RenderDrawBucket& b : row) n += b.count;
    }
    return n;
  }

  RenderLists lists;
  RenderLists* savedLists = nullptr;
  VideoSystem video;
  VideoSystem* savedVideo = nullptr;
  RepositoryScope repository;
  FakeModelScene scene;
  ModelResource resource;
  ZelkModelDefault* data = nullptr;
  ModelContext* context = nullptr;
  std::vector<std::unique_ptr<Model>> models;
};
