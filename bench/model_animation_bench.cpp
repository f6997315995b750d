// The model animation component's fixed step next to a plain loop doing the
// same sampling and blending:
//   BM_ModelAnimationStep           `update` and `computePose` (full pose) of
//                                   50 models of 60 bones, each cross-fading
//                                   two looping animations
//   BM_ModelAnimationStep_Baseline_PlainLoop
//                                   per model and bone: both animations'
//                                   tracks sampled at their two frames,
//                                   slerped and lerped, blended with the
//                                   same weights, normalised and made into
//                                   the bone's model-space matrix
//   BM_ModelAnimationStep_Floor_PerModelState
//                                   the plain loop with what each model
//                                   needs of its own: both instances' times
//                                   advanced, looped and located apart, the
//                                   fade weight from its elapsed time, each
//                                   bone's track and parent found through
//                                   the model's tables and its pose and
//                                   matrix stored in the model's own bones
//   BM_ModelAnimationPose_Full      `computePose` alone, every bone
//   BM_ModelAnimationPose_KeyBones  `computePose` alone, the bones up to
//                                   the key bone (the tenth of the chain)
// Targets: the step within 1.5x of the plain loop; the key-bone pose below
// the full pose. The animations and the bone map are made in memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation_data_managers.h"
#include "animation/animation_sequence_lookup.h"
#include "animation/bone_map.h"
#include "animation/mesh_skeleton.h"
#include "animation/model_animation_component.h"
#include "core/memory_stream.h"
#include "core/quaternion.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_resource.h"
#include "objects/object_repository.h"
#include "tests/animation/ani4_fixture.h"

namespace {

constexpr int kModels = 50;
constexpr int kBones = 60;
constexpr int kFrames = 50;
// Counted from 0, so the key bone is the tenth link and a pose that stops there covers bones 0 to
// 9 of the 60.
constexpr int kKeyBone = 9;

// Tracks and mesh bones both take their names from here, so a lookup by name pairs them; index 7
// gives "b07". A change of format has to stay the same for both.
std::string boneName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "b%02d", i);
  return name;
}

// A looping animation of every bone: a turn about an axis of the bone's
// own and a sliding position, different per animation.
std::string animationBytes(float phase) {
  FixtureAnimation a;
  a.frames = kFrames;
  a.flags = 1;
  for (int b = 0; b < kBones; ++b) {
    FixtureTrack track;
    track.bone = boneName(b);
    track.lastFrame = kFrames - 1;
    // Appends one key per frame to the key list shared by all tracks and returns the inclusive
    // range it filled: the first channel gets keys 0 to 49, the second 50 to 99. The list must
    // only grow, since earlier channels refer to it by index.
    auto channel = [&](auto value) {
      const int32_t first = int32_t(a.keys.size());
      for (int f = 0; f < kFrames; ++f) a.keys.push_back(value(f));
      return FixtureChannel{0, first, int32_t(a.keys.size()) - 1};
    };
    // Sine and cosine of the same angle give the axis a length of sqrt(1 + 0.09), about 1.044, for
    // every bone, so the division by the length below never meets zero.
    const float axis[3] = {std::sin(float(b)), std::cos(float(b)), 0.3f};
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // A quaternion holds the sine and cosine of half the turn angle, hence the 0.5. The frames
    // cover one full turn less a step: frame 49 stands at 49/50 of it, and the phase shifts the
    // start.
    auto half = [=](int f) { return 0.5f * (phase + 6.2831853f * float(f) / float(kFrames)); };
    for (int c = 0; c < 3; ++c) {
      track.rotation[c] = channel([&](int f) { return std::sin(half(f)) * axis[c] / length; });
    }
    track.rotation[3] = channel([&](int f) { return std::cos(half(f)); });
    // The x position slides from the phase to the phase plus 0.49 and jumps back when the
    // animation loops; y and z hold still.
    track.position[0] = channel([&](int f) { return 0.01f * float(f) + phase; });
    track.position[1] = channel([](int) { return 0.1f; });
    track.position[2] = channel([](int) { return 0.0f; });
    a.tracks.push_back(track);
  }
  return ani4Bytes(a);
}

// The shared scene of the benchmarks: 50 models on one skeleton, each part way through a fade
// between two animations. It takes over the global object repository, the animation managers, the
// lookup and the factory while it lives, so only one may exist at a time.
struct Rig {
  Rig() : resource("rig") {
    // Kept so that the destructor can put the earlier repository back.
    previousObjects = g_objects;
    g_objects = &objects;
    g_animation = &managers;
    setAnimationDataLookup(managerAnimationLookup());
    // Installed before any model is made, because the loop below takes each model's animation() to
    // be a ModelAnimationComponent and dereferences the cast unchecked.
    setModelAnimationFactory(&createModelAnimationComponent);
    addAnimation("bench.a", 0.0f);
    addAnimation("bench.b", 1.0f);
    auto* map = new AnimationMapResource("default");
    map->holder.resource = new AnimationMapData();
    // Nothing is read from disk here, so the loaded flag is set by hand once the data is in place;
    // the animations and the model resource do the same.
    map->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    managers.trackerMaps->maps.insert(map);

    auto made = std::make_unique<ZelkModelDefault>();
    auto element = std::make_unique<ModelElementData>();
    element->name = "body";
    for (int b = 0; b < kBones; ++b) {
      MeshBone bone;
      bone.name = boneName(b);
      // Each bone's parent is the one before it and the root gets -1, so the skeleton is a single
      // chain with every parent earlier in the table than its child. Only bone 9 carries the key
      // bone bit.
      bone.paletteSlot =
          mesh_skeleton::boneWord(1, b - 1, -1, b == kKeyBone ? mesh_skeleton::kKeyBoneBit : 0u);
      PoseTransform rest;
      rest.position[1] = 0.1f;
      mesh_skeleton::setRestPose(bone, rest);
      element->meshes[0].bones.push_back(bone);
    }
    made->elements.push_back(std::move(element));
    // A bare alias: the resource's holder takes the pointer on the next line, while the rig still
    // needs the model's own type to reach its elements.
    data = made.get();
    resource.holder.resource = made.release();
    resource.holder.flags |= ResourceHolderBase::kHeaderLoaded;

    for (int n = 0; n < kModels; ++n) {
      models.push_back(std::make_unique<Model>(nullptr, resource, "rig_n"));
      Model& m = *models.back();
      m.flags |= Model::kShown | Model::kPresent | ModelAnimationComponent::kModelFullPose;
      auto& c = *dynamic_cast<ModelAnimationComponent*>(m.animation());
      // All the models bind to this one mesh, so the model data has to outlive their components.
      c.bindSkeleton(data->elements[0]->meshes[0], true);
      c.playSequence("[bench.a]", ModelAnimation::kBody, ModelAnimation::kPlay);
      // Lets the first animation run one step alone before the second is played over it.
      c.update(step(0.04), false);
      // A fade over 100 seconds: the two stay mixed for the whole run.
      c.playSequence("100[bench.b]", ModelAnimation::kBody, ModelAnimation::kPlay);
      // Gives the models 5 to 11 further steps so that they do not all sit on the same frames:
      // model 0 gets 5, model 6 gets 11 and model 7 starts again at 5.
      for (int k = 0; k < 5 + n % 7; ++k) c.update(step(0.04), false);
      components.push_back(&c);
    }
    const ModelAnimationComponent& first = *components.front();
    // Two instances on the layer show that the second play joined the first instead of replacing
    // it. With any other count the step would not do the work the plain loops are compared with.
    if (first.layer(0).instanceCount() != 2 || first.boneCount() != kBones) {
      std::fprintf(stderr, "model_animation_bench: the rig is not cross-fading\n");
    }
    a = managers.animations->loadedAnimation("bench.a");
    b = managers.animations->loadedAnimation("bench.b");
  }
  // Takes things down in reverse order of dependence: the borrowed component pointers, the models,
  // the data they were bound to, then the global hooks, and the managers last, as they hold the
  // animations.
  ~Rig() {
    components.clear();
    for (auto& m : models) m->release();
    models.clear();
    data->release();
    resource.holder.release();
    setModelAnimationFactory(nullptr);
    setAnimationDataLookup(nullptr);
    managers.release();
    g_animation = nullptr;
    g_objects = previousObjects;
  }

  // Builds the animation as file bytes and passes them through the normal reader, so the
  // benchmarks sample data in the form the reader produces. The byte string must stay alive while
  // the stream reads from it.
  void addAnimation(const char* name, float phase) {
    const std::string bytes = animationBytes(phase);
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    auto* item = new AnimationResource(name);
    auto* animation = new ZelkAnimData();
    readZelkAnimData(name, stream, *animation);
    item->holder.resource = animation;
    item->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    managers.animations->insert(item);
  }

  // Advances the rig's clock and returns a frame in which every clock has the same total and
  // delta, so it does not matter which one a component reads. The clock is never reset; a step of
  // 0 repeats the current time.
  TimeFrame step(double dt) {
    clock += dt;
    TimeFrame frame;
    for (TimeFrameClock& c : frame.clocks) {
      c.total = clock;
      c.delta = dt;
    }
    return frame;
  }

  ObjectRepository objects;
  ObjectRepository* previousObjects = nullptr;
  AnimationDataManagers managers;
  ModelResource resource;
  ZelkModelDefault* data = nullptr;
  std::vector<std::unique_ptr<Model>> models;
  // Borrowed from the models, in the same order.
  std::vector<ModelAnimationComponent*> components;
  ZelkAnimData* a = nullptr;
  ZelkAnimData* b = nullptr;
  double clock = 0.0;
};

// Built on first use and kept until the program exits, so the clock and the state of the fades
// carry over from one benchmark to the next.
Rig& rig() {
  static Rig r;
  return r;
}

// The step of the running benchmark; the animations loop, so any number of
// steps keeps the cross-fade going.
void BM_ModelAnimationStep(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    // One frame serves all 50 models, so an iteration is one step of the whole group. At 0.01
    // seconds each, 10,000 iterations add up to the length of the 100-second fade.
    const TimeFrame frame = r.step(0.01);
    for (ModelAnimationComponent* c : r.components) {
      c->update(frame, false);
      c->computePose(frame, false, false);
    }
  }
  benchmark::DoNotOptimize(r.components.front()->boneTable().bones.front().modelMatrix);
}
BENCHMARK(BM_ModelAnimationStep);

// Samples the track at two whole frames and mixes them by t: slerp for the rotation, a straight
// line for the position. With t = 0.25, positions 2 and 6 give 3. Both frames must lie within the
// animation.
void sampleAt(const ZelkAnimData& data, const AnimationTrack& track, int f0, int f1, float t,
              PoseTransform& out) {
  PoseTransform x, y;
  data.sampleTrack(track, f0, x);
  data.sampleTrack(track, f1, y);
  Quaternion q;
  q.slerp(Quaternion(x.rotation[0], x.rotation[1], x.rotation[2], x.rotation[3]),
          Quaternion(y.rotation[0], y.rotation[1], y.rotation[2], y.rotation[3]), t);
  out.rotation[0] = q.x, out.rotation[1] = q.y, out.rotation[2] = q.z, out.rotation[3] = q.w;
  for (int c = 0; c < 3; ++c) out.position[c] = x.position[c] * (1.0f - t) + y.position[c] * t;
}

void BM_ModelAnimationStep_Baseline_PlainLoop(benchmark::State& state) {
  Rig& r = rig();
  // One block reused by every model, each overwriting the last; the floor below stores matrices
  // per model instead.
  std::vector<Matrix34> matrices(kBones);
  double time = 0.0;
  for (auto _ : state) {
    time += 0.01;
    for (int n = 0; n < kModels; ++n) {
      // Each model runs 0.01 seconds behind the next, and a loop of one second spans 49 frame
      // intervals. At time 0.5, model 10 gets 0.6 * 49 = 29.4: frames 29 and 30, fraction 0.4.
      const double t = std::fmod(time + 0.01 * n, 1.0) * (kFrames - 1);
      const int f0 = int(t);
      const int f1 = f0 + 1 < kFrames ? f0 + 1 : f0;
      const float fraction = float(t - f0);
      const float wa = 0.6f, wb = 0.4f;
      for (int bone = 0; bone < kBones; ++bone) {
        PoseTransform pa, pb;
        sampleAt(*r.a, r.a->tracks[bone], f0, f1, fraction, pa);
        sampleAt(*r.b, r.b->tracks[bone], f0, f1, fraction, pb);
        const float d = pa.rotation[0] * pb.rotation[0] + pa.rotation[1] * pb.rotation[1] +
                        pa.rotation[2] * pb.rotation[2] + pa.rotation[3] * pb.rotation[3];
        // A quaternion and its negative are the same rotation, so the second is flipped when the
        // two point apart. Otherwise they would partly cancel: w of 1 and -1 would blend to 0.6 -
        // 0.4 = 0.2 instead of 1. Positions keep the plain weight.
        const float sb = d < 0.0f ? -wb : wb;
        Quaternion q(wa * pa.rotation[0] + sb * pb.rotation[0], wa * pa.rotation[1] + sb * pb.rotation[1],
                     wa * pa.rotation[2] + sb * pb.rotation[2], wa * pa.rotation[3] + sb * pb.rotation[3]);
        // A weighted sum of two different unit quaternions is shorter than one, and the matrix
        // conversion needs a pure rotation.
        q.normalize();
        Matrix34 local;
        local.axes = quaternionToMatrix3(q);
        local.t = Vector3(wa * pa.position[0] + wb * pb.position[0],
                          wa * pa.position[1] + wb * pb.position[1],
                          wa * pa.position[2] + wb * pb.position[2]);
        // Carries the local matrix into model space in place. The parent's matrix is already this
        // model's, since bones run from the root outwards; the root itself needs no step.
        if (bone > 0) matrices[size_t(bone - 1)].transform(local);
        matrices[size_t(bone)] = local;
      }
    }
    benchmark::DoNotOptimize(matrices.data());
  }
}
BENCHMARK(BM_ModelAnimationStep_Baseline_PlainLoop);

// One model's state in the floor: two instances, a fade, its bones.
struct FloorBone {
  PoseTransform current;
  Matrix34 modelMatrix{1.0f};
  // Stays at 1 and so changes no result; it is there to cost the load and multiplication a weight
  // per bone takes.
  float layerWeight = 1.0f;
  int16_t parent = -1;
  int16_t trackA = -1;
  int16_t trackB = -1;
};

struct FloorModel {
  // Seconds that only grow; `locate` folds them into the loop.
  double timeA = 0.0, timeB = 0.0;
  double fadeElapsed = 0.0;
  std::vector<FloorBone> bones;
};

// A track's frame pair and fraction at `time` seconds of a looping animation.
void locate(double time, double length, int frames, int& f0, int& f1, float& fraction) {
  // For example, 1.24 seconds of a one-second loop with 50 frames gives 0.24 * 49 = 11.76: frames
  // 11 and 12, fraction 0.76. The time must not be negative, and the length must be above zero.
  const double t = std::fmod(time, length) / length * (frames - 1);
  f0 = int(t);
  f1 = f0 + 1 < frames ? f0 + 1 : f0;
  fraction = float(t - f0);
}

void BM_ModelAnimationStep_Floor_PerModelState(benchmark::State& state) {
  Rig& r = rig();
  constexpr double kLength = 1.0;  // seconds of one loop in the floor
  constexpr double kFade = 100.0;
  std::vector<FloorModel> models(kModels);
  for (int n = 0; n < kModels; ++n) {
    FloorModel& m = models[size_t(n)];
    // Matches the 0.04-second steps the rig gave each model, the first animation being one step
    // ahead: model 3 starts at 0.36 and 0.32.
    m.timeA = 0.04 * (6 + n % 7);
    m.timeB = 0.04 * (5 + n % 7);
    m.bones.resize(kBones);
    for (int bone = 0; bone < kBones; ++bone) {
      FloorBone& b = m.bones[size_t(bone)];
      b.parent = int16_t(bone - 1);
      // The tracks are found by name once, as the bone map is built.
      b.trackA = int16_t(r.a->findTrackIndex(boneName(bone).c_str()));
      b.trackB = int16_t(r.b->findTrackIndex(boneName(bone).c_str()));
    }
  }
  // Every model gets the same track numbers, so checking the first covers them all. A -1 would
  // turn into a huge index in the timed loop.
  for (const FloorBone& b : models[0].bones) {
    if (b.trackA < 0 || b.trackB < 0) {
      state.SkipWithError("a bone has no track");
      return;
    }
  }
  constexpr double dt = 0.01;
  for (auto _ : state) {
    for (FloorModel& m : models) {
      m.timeA += dt;
      m.timeB += dt;
      m.fadeElapsed += dt;
      // The share of the second animation rises from 0 as the fade runs: 25 seconds in it is 0.25,
      // leaving 0.75 for the first. The wrap at 100 seconds keeps both weights between 0 and 1
      // however long the run lasts.
      const float wb = float(std::fmod(m.fadeElapsed, kFade) / kFade);
      const float wa = 1.0f - wb;
      int a0, a1, b0, b1;
      float fa, fb;
      locate(m.timeA, kLength, kFrames, a0, a1, fa);
      locate(m.timeB, kLength, kFrames, b0, b1, fb);
      for (FloorBone& bone : m.bones) {
        PoseTransform pa, pb;
        sampleAt(*r.a, r.a->tracks[size_t(bone.trackA)], a0, a1, fa, pa);
        sampleAt(*r.b, r.b->tracks[size_t(bone.trackB)], b0, b1, fb, pb);
        const float ka = wa * bone.layerWeight, kb = wb * bone.layerWeight;
        const float d = pa.rotation[0] * pb.rotation[0] + pa.rotation[1] * pb.rotation[1] +
                        pa.rotation[2] * pb.rotation[2] + pa.rotation[3] * pb.rotation[3];
        const float sb = d < 0.0f ? -kb : kb;
        Quaternion q(ka * pa.rotation[0] + sb * pb.rotation[0], ka * pa.rotation[1] + sb * pb.rotation[1],
                     ka * pa.rotation[2] + sb * pb.rotation[2], ka * pa.rotation[3] + sb * pb.rotation[3]);
        q.normalize();
        bone.current.rotation[0] = q.x, bone.current.rotation[1] = q.y;
        bone.current.rotation[2] = q.z, bone.current.rotation[3] = q.w;
        for (int c = 0; c < 3; ++c) {
          bone.current.position[c] = ka * pa.position[c] + kb * pb.position[c];
        }
        Matrix34 local;
        local.axes = quaternionToMatrix3(q);
        local.t = Vector3(bone.current.position[0], bone.current.position[1],
                          bone.current.position[2]);
        // Relies on parents coming before children in the list; in any other order this would read
        // the parent's matrix from the previous step.
        if (bone.parent >= 0) m.bones[size_t(bone.parent)].modelMatrix.transform(local);
        bone.modelMatrix = local;
      }
    }
    benchmark::DoNotOptimize(models.data());
  }
  benchmark::DoNotOptimize(models.back().bones.back().modelMatrix);
}
BENCHMARK(BM_ModelAnimationStep_Floor_PerModelState);

// Times `computePose` by itself on the shared rig, with no `update` in the loop, so the animations
// stay where they are.
void posePass(benchmark::State& state, bool full) {
  Rig& r = rig();
  for (ModelAnimationComponent* c : r.components) {
    if (full) {
      c->model().flags |= ModelAnimationComponent::kModelFullPose;
    } else {
      c->model().flags &= ~ModelAnimationComponent::kModelFullPose;
    }
    // Computed even when no layer moved.
    c->model().flags |= ModelAnimationComponent::kModelRecompute;
  }
  // A zero step leaves the clock alone, and every iteration poses the same moment.
  const TimeFrame frame = r.step(0.0);
  for (auto _ : state) {
    for (ModelAnimationComponent* c : r.components) c->computePose(frame, true, false);
  }
  // Puts back the flags the rig was built with; the step benchmark shares these models and expects
  // full poses with no forced recompute.
  for (ModelAnimationComponent* c : r.components) {
    c->model().flags |= ModelAnimationComponent::kModelFullPose;
    c->model().flags &= ~ModelAnimationComponent::kModelRecompute;
  }
}

void BM_ModelAnimationPose_Full(benchmark::State& state) { posePass(state, true); }
BENCHMARK(BM_ModelAnimationPose_Full);

void BM_ModelAnimationPose_KeyBones(benchmark::State& state) { posePass(state, false); }
BENCHMARK(BM_ModelAnimationPose_KeyBones);

}  // namespace
