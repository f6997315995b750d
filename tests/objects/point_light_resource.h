// A point light's record (its colour, placed at `at`, with its radius) and
// the light resource over it, as a model's light is loaded.
#pragma once

#include <memory>

#include "geometry/light_resource.h"
#include "geometry/zelk_light.h"

struct PointLightResource {
  PointLightResource(const Vector3& colour, const Vector3& at, float radius)
      : record(createZelkLight(0)), resource(std::make_unique<LightResource>("crate.lamp")) {
    record->colour = colour;
    Matrix34 place(1.0f);
    place.t = at;
    record->setWorldMatrix(place);
    record->setRadius(radius);
    resource->holder.resource = new ModelLightData(*record);
    resource->holder.flags |= ResourceHolderBase::kHeaderLoaded;
  }
  std::unique_ptr<ZelkLight> record;
  std::unique_ptr<LightResource> resource;
};
