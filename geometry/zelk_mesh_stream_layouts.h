// The 49 stream layouts: one class per layout id, each component operation
// a constant offset into a vertex of constant stride, all taken from the
// table of vertex_layouts.h. The classes are made once, in
// zelk_mesh_stream_layouts.cpp.
#pragma once

#include <cstring>

#include "geometry/zelk_mesh_stream.h"

// Turns a layout id into a class whose component access is a copy at a fixed offset. The component
// accessors forward to a few private templates, which read the offset from the layout table at
// compile time and either touch the vertex bytes or, for a missing component, do nothing or return
// null or false. Storage and count stay in the base class, which is handed the stride from here.
// The sizes are checked first because values are copied whole: a Vector3 padded to 16 bytes would
// spill 4 bytes into whatever follows it in the vertex.
static_assert(sizeof(Vector3) == 12 && sizeof(VertexUv) == 8 && sizeof(VertexWeights) == 16,
              "component values are copied as their vertex bytes");

// Adds no data of its own: all state is in the base, and the layout lives entirely in the type. Id
// must be a valid index into the layout table. None of the accessors checks the vertex index i, so
// callers keep it from 0 up to, but not including, count().
template <int Id>
class ZelkMeshStreamLayout final : public ZelkMeshStream {
 public:
  static constexpr int kId = Id;
  // The same constant feeds the constructor, the address calculation and the append, read and
  // write calls, so they can't disagree about where a vertex starts.
  static constexpr int kStride = vertexLayout(Id).stride;

  // The stride is passed up as an argument because a virtual stride() call made during base
  // construction would not reach this class.
  explicit ZelkMeshStreamLayout(int32_t n = 0) : ZelkMeshStream(n, kStride) {}

  // Constant for the whole class, whatever the vertices hold. The same five operations repeat
  // below for each component: has, set, get, pointer and equals.
  bool hasPosition() const override { return has<kVertexPosition>(); }
  // Silently does nothing in a layout without positions, so callers that need to know ask
  // hasPosition() first.
  void setPosition(int i, const Vector3& v) override { put<kVertexPosition>(i, v); }
  // Leaves out untouched when the layout has no position, so it should hold a sensible value
  // before the call.
  void getPosition(int i, Vector3& out) const override { get<kVertexPosition>(i, out); }
  // Points into the vertex itself. The next vertex's position is stride() bytes further on, not
  // three floats, and the pointer is good only while the vertex bytes stay where they are.
  float* positionPtr(int i) override { return ptr<kVertexPosition, float>(i); }
  bool positionEquals(int i, const Vector3& v) const override { return nearby<kVertexPosition>(i, v); }

  bool hasNormal() const override { return has<kVertexNormal>(); }
  void setNormal(int i, const Vector3& v) override { put<kVertexNormal>(i, v); }
  void getNormal(int i, Vector3& out) const override { get<kVertexNormal>(i, out); }
  float* normalPtr(int i) override { return ptr<kVertexNormal, float>(i); }
  // Compares the vectors' end points and not their angle, so length counts too: (0, 0, 1) against
  // (0, 0, 1.01) gives a squared distance of 0.0001, above the limit of 0.00001, and doesn't
  // match.
  bool normalEquals(int i, const Vector3& v) const override { return nearby<kVertexNormal>(i, v); }

  bool hasBinormal() const override { return has<kVertexBinormal>(); }
  void setBinormal(int i, const Vector3& v) override { put<kVertexBinormal>(i, v); }
  void getBinormal(int i, Vector3& out) const override { get<kVertexBinormal>(i, out); }
  float* binormalPtr(int i) override { return ptr<kVertexBinormal, float>(i); }
  bool binormalEquals(int i, const Vector3& v) const override { return nearby<kVertexBinormal>(i, v); }

  bool hasUv() const override { return has<kVertexUv>(); }
  void setUv(int i, const VertexUv& v) override { put<kVertexUv>(i, v); }
  void getUv(int i, VertexUv& out) const override { get<kVertexUv>(i, out); }
  float* uvPtr(int i) override { return ptr<kVertexUv, float>(i); }
  // Exact, unlike the position and normal tests: texture coordinates that differ in the last bit
  // of a float count as different.
  bool uvEquals(int i, const VertexUv& v) const override { return same<kVertexUv>(i, v); }

  bool hasUv2() const override { return has<kVertexUv2>(); }
  void setUv2(int i, const VertexUv& v) override { put<kVertexUv2>(i, v); }
  void getUv2(int i, VertexUv& out) const override { get<kVertexUv2>(i, out); }
  float* uv2Ptr(int i) override { return ptr<kVertexUv2, float>(i); }
  // False when the layout has no second set, even if the first set would match: the components
  // don't stand in for each other.
  bool uv2Equals(int i, const VertexUv& v) const override { return same<kVertexUv2>(i, v); }

  bool hasLightmapUv() const override { return has<kVertexLightmapUv>(); }
  void setLightmapUv(int i, const VertexUv& v) override { put<kVertexLightmapUv>(i, v); }
  void getLightmapUv(int i, VertexUv& out) const override { get<kVertexLightmapUv>(i, out); }
  float* lightmapUvPtr(int i) override { return ptr<kVertexLightmapUv, float>(i); }
  bool lightmapUvEquals(int i, const VertexUv& v) const override { return same<kVertexLightmapUv>(i, v); }

  bool hasBlendIndices() const override { return has<kVertexBlendIndices>(); }
  // Moves all indices as one 32-bit word and never looks inside it, so their order within the word
  // is up to the caller.
  void setBlendIndices(int i, uint32_t v) override { put<kVertexBlendIndices>(i, v); }
  void getBlendIndices(int i, uint32_t& out) const override { get<kVertexBlendIndices>(i, out); }
  uint32_t* blendIndicesPtr(int i) override { return ptr<kVertexBlendIndices, uint32_t>(i); }
  bool blendIndicesEquals(int i, uint32_t v) const override { return same<kVertexBlendIndices>(i, v); }

  bool hasBlendWeights() const override { return has<kVertexBlendWeights>(); }
  // Stores the four floats as given; nothing here makes them add up to one.
  void setBlendWeights(int i, const VertexWeights& v) override { put<kVertexBlendWeights>(i, v); }
  void getBlendWeights(int i, VertexWeights& out) const override { get<kVertexBlendWeights>(i, out); }
  float* blendWeightsPtr(int i) override { return ptr<kVertexBlendWeights, float>(i); }
  bool blendWeightsEquals(int i, const VertexWeights& v) const override {
    return same<kVertexBlendWeights>(i, v);
  }

  bool hasColor() const override { return has<kVertexColor>(); }
  // The word is stored as passed in, with no reordering of channels.
  void setColor(int i, uint32_t v) override { put<kVertexColor>(i, v); }
  void getColor(int i, uint32_t& out) const override { get<kVertexColor>(i, out); }
  uint32_t* colorPtr(int i) override { return ptr<kVertexColor, uint32_t>(i); }
  bool colorEquals(int i, uint32_t v) const override { return same<kVertexColor>(i, v); }

  int layoutId() const override { return Id; }
  // For example, 100 vertices at a stride of 32 give 3200 bytes. The product has to fit in 32
  // signed bits, which at that stride means fewer than 67,108,864 vertices.
  int32_t byteSize() const override { return count() * kStride; }
  int32_t vertexCount() const override { return count(); }
  int stride() const override { return kStride; }
  // The shared code in the base takes the stride as a parameter, here and in the read and write
  // calls below, because the base knows no layout constant.
  int32_t appendVertex() override { return appendWith(kStride); }
  void clear() override { clearVertices(); }
  int32_t readVertices(DataStream& stream) override { return readWith(stream, kStride); }
  int32_t writeVertices(DataStream& stream) override { return writeWith(stream, kStride); }
  // Start of the first vertex. ZelkMeshStream::copyVerticesFrom() tests this for null before it
  // copies, and other users should do the same.
  uint8_t* vertexData() override { return data(); }

 private:
  // Byte offset of the component within a vertex, negative when the layout lacks it.
  template <VertexComponent C>
  static constexpr int offsetOf() {
    return vertexLayout(Id).offset[C];
  }
  template <VertexComponent C>
  static constexpr bool has() {
    // Zero has to count as present, since it is the offset of a component at the very start of the
    // vertex.
    return offsetOf<C>() >= 0;
  }
  // Call it only where has<C>() holds: a negative offset would land in the bytes before the
  // vertex. The pointer is writable although the method is const, which lets get() and put() share
  // it.
  template <VertexComponent C>
  uint8_t* at(int i) const {
    // With a stride of 32 and an offset of 12, vertex 2 gives 2 * 32 + 12 = byte 76.
    return data() + i * kStride + offsetOf<C>();
  }

  // Nothing ties T to C, so each accessor has to pass the type whose size is the component's size
  // in the vertex.
  template <VertexComponent C, typename T>
  void put(int i, const T& v) {
    // The test is settled at compile time, so a layout without the component contains no copy at
    // all. Copying bytes also avoids any demand on the alignment of the vertex data.
    if constexpr (has<C>()) std::memcpy(at<C>(i), &v, sizeof v);
  }
  template <VertexComponent C, typename T>
  void get(int i, T& out) const {
    if constexpr (has<C>()) std::memcpy(&out, at<C>(i), sizeof out);
  }
  template <VertexComponent C, typename P>
  P* ptr(int i) {
    if constexpr (has<C>()) {
      // Here the caller reads and writes through the pointer directly, so unlike put() and get()
      // this needs an address aligned for P: start of data, stride and offset all multiples of 4.
      return reinterpret_cast<P*>(at<C>(i));
    } else {
      // Callers test for null, or ask the matching has method, before using the pointer.
      return nullptr;
    }
  }
  // Vectors match within a distance of about 0.00316, summed in double.
  template <VertexComponent C>
  bool nearby(int i, const Vector3& v) const {
    if constexpr (has<C>()) {
      // Copied out first for the same reason as in get(): the vertex bytes aren't accessed as
      // floats in place.
      float stored[3];
      std::memcpy(stored, at<C>(i), sizeof stored);
      const double dx = double(v.x) - stored[0];
      const double dy = double(v.y) - stored[1];
      const double dz = double(v.z) - stored[2];
      // Comparing squares saves the square root. A difference of 0.003 on one axis gives 0.000009
      // and matches; 0.004 gives 0.000016 and doesn't. The relation doesn't chain: a may match b
      // and b match c while a and c are too far apart. A NaN in either vector never matches.
      return dx * dx + dy * dy + dz * dz < 0.00001;
    } else {
      // A missing component matches nothing, so code that compares whole vertices has to skip the
      // components the layout lacks, or no two vertices would ever be equal.
      return false;
    }
  }
  // Everything else matches bit for bit: +0.0 and -0.0 differ.
  template <VertexComponent C, typename T>
  bool same(int i, const T& v) const {
    if constexpr (has<C>()) {
      // Two NaNs with the same bits therefore match, the reverse of a float comparison. T must
      // have no padding, since its bytes would be compared as well.
      return std::memcmp(at<C>(i), &v, sizeof v) == 0;
    } else {
      return false;
    }
  }
};

using ZelkMeshStream_ZelkMS_D = ZelkMeshStreamLayout<0>;
using ZelkMeshStream_ZelkMS_W_D = ZelkMeshStreamLayout<1>;
using ZelkMeshStream_ZelkMS_DC = ZelkMeshStreamLayout<2>;
using ZelkMeshStream_ZelkMS_W_DC = ZelkMeshStreamLayout<3>;
using ZelkMeshStream_ZelkMS_D_N = ZelkMeshStreamLayout<4>;
using ZelkMeshStream_ZelkMS_W_D_N = ZelkMeshStreamLayout<5>;
using ZelkMeshStream_ZelkMS_DC_N = ZelkMeshStreamLayout<6>;
using ZelkMeshStream_ZelkMS_W_DC_N = ZelkMeshStreamLayout<7>;
using ZelkMeshStream_ZelkMS_D_BUMP = ZelkMeshStreamLayout<8>;
using ZelkMeshStream_ZelkMS_W_D_BUMP = ZelkMeshStreamLayout<9>;
using ZelkMeshStream_ZelkMS_DC_BUMP = ZelkMeshStreamLayout<10>;
using ZelkMeshStream_ZelkMS_W_DC_BUMP = ZelkMeshStreamLayout<11>;
using ZelkMeshStream_ZelkMS_LM = ZelkMeshStreamLayout<12>;
using ZelkMeshStream_ZelkMS_W_LM = ZelkMeshStreamLayout<13>;
using ZelkMeshStream_ZelkMS_LMC = ZelkMeshStreamLayout<14>;
using ZelkMeshStream_ZelkMS_W_LMC = ZelkMeshStreamLayout<15>;
using ZelkMeshStream_ZelkMS_LM_N = ZelkMeshStreamLayout<16>;
using ZelkMeshStream_ZelkMS_W_LM_N = ZelkMeshStreamLayout<17>;
using ZelkMeshStream_ZelkMS_LMC_N = ZelkMeshStreamLayout<18>;
using ZelkMeshStream_ZelkMS_W_LMC_N = ZelkMeshStreamLayout<19>;
using ZelkMeshStream_ZelkMS_LM_BUMP = ZelkMeshStreamLayout<20>;
using ZelkMeshStream_ZelkMS_W_LM_BUMP = ZelkMeshStreamLayout<21>;
using ZelkMeshStream_ZelkMS_LMC_BUMP = ZelkMeshStreamLayout<22>;
using ZelkMeshStream_ZelkMS_W_LMC_BUMP = ZelkMeshStreamLayout<23>;
using ZelkMeshStream_ZelkMS2_D = ZelkMeshStreamLayout<24>;
using ZelkMeshStream_ZelkMS2_W_D = ZelkMeshStreamLayout<25>;
using ZelkMeshStream_ZelkMS2_DC = ZelkMeshStreamLayout<26>;
using ZelkMeshStream_ZelkMS2_W_DC = ZelkMeshStreamLayout<27>;
using ZelkMeshStream_ZelkMS2_D_N = ZelkMeshStreamLayout<28>;
using ZelkMeshStream_ZelkMS2_W_D_N = ZelkMeshStreamLayout<29>;
using ZelkMeshStream_ZelkMS2_DC_N = ZelkMeshStreamLayout<30>;
using ZelkMeshStream_ZelkMS2_W_DC_N = ZelkMeshStreamLayout<31>;
using ZelkMeshStream_ZelkMS2_D_BUMP = ZelkMeshStreamLayout<32>;
using ZelkMeshStream_ZelkMS2_W_D_BUMP = ZelkMeshStreamLayout<33>;
using ZelkMeshStream_ZelkMS2_DC_BUMP = ZelkMeshStreamLayout<34>;
using ZelkMeshStream_ZelkMS2_W_DC_BUMP = ZelkMeshStreamLayout<35>;
using ZelkMeshStream_ZelkMS2_LM = ZelkMeshStreamLayout<36>;
using ZelkMeshStream_ZelkMS2_W_LM = ZelkMeshStreamLayout<37>;
using ZelkMeshStream_ZelkMS2_LMC = ZelkMeshStreamLayout<38>;
using ZelkMeshStream_ZelkMS2_W_LMC = ZelkMeshStreamLayout<39>;
using ZelkMeshStream_ZelkMS2_LM_N = ZelkMeshStreamLayout<40>;
using ZelkMeshStream_ZelkMS2_W_LM_N = ZelkMeshStreamLayout<41>;
using ZelkMeshStream_ZelkMS2_LMC_N = ZelkMeshStreamLayout<42>;
using ZelkMeshStream_ZelkMS2_W_LMC_N = ZelkMeshStreamLayout<43>;
using ZelkMeshStream_ZelkMS2_LM_BUMP = ZelkMeshStreamLayout<44>;
using ZelkMeshStream_ZelkMS2_W_LM_BUMP = ZelkMeshStreamLayout<45>;
using ZelkMeshStream_ZelkMS2_LMC_BUMP = ZelkMeshStreamLayout<46>;
using ZelkMeshStream_ZelkMS2_W_LMC_BUMP = ZelkMeshStreamLayout<47>;
using ZelkMeshStream_ZelkMS_TEMP = ZelkMeshStreamLayout<48>;

// Made once in zelk_mesh_stream_layouts.cpp.
extern template class ZelkMeshStreamLayout<0>;
// Each extern line keeps files that include this header from instantiating that class themselves.
// The class definition stays visible, so kStride and the other constants still work at compile
// time.
extern template class ZelkMeshStreamLayout<1>;
extern template class ZelkMeshStreamLayout<2>;
extern template class ZelkMeshStreamLayout<3>;
extern template class ZelkMeshStreamLayout<4>;
extern template class ZelkMeshStreamLayout<5>;
extern template class ZelkMeshStreamLayout<6>;
extern template class ZelkMeshStreamLayout<7>;
extern template class ZelkMeshStreamLayout<8>;
extern template class ZelkMeshStreamLayout<9>;
extern template class ZelkMeshStreamLayout<10>;
extern template class ZelkMeshStreamLayout<11>;
extern template class ZelkMeshStreamLayout<12>;
extern template class ZelkMeshStreamLayout<13>;
extern template class ZelkMeshStreamLayout<14>;
extern template class ZelkMeshStreamLayout<15>;
extern template class ZelkMeshStreamLayout<16>;
extern template class ZelkMeshStreamLayout<17>;
extern template class ZelkMeshStreamLayout<18>;
extern template class ZelkMeshStreamLayout<19>;
extern template class ZelkMeshStreamLayout<20>;
extern template class ZelkMeshStreamLayout<21>;
extern template class ZelkMeshStreamLayout<22>;
extern template class ZelkMeshStreamLayout<23>;
extern template class ZelkMeshStreamLayout<24>;
extern template class ZelkMeshStreamLayout<25>;
extern template class ZelkMeshStreamLayout<26>;
extern template class ZelkMeshStreamLayout<27>;
extern template class ZelkMeshStreamLayout<28>;
extern template class ZelkMeshStreamLayout<29>;
extern template class ZelkMeshStreamLayout<30>;
extern template class ZelkMeshStreamLayout<31>;
extern template class ZelkMeshStreamLayout<32>;
extern template class ZelkMeshStreamLayout<33>;
extern template class ZelkMeshStreamLayout<34>;
extern template class ZelkMeshStreamLayout<35>;
extern template class ZelkMeshStreamLayout<36>;
extern template class ZelkMeshStreamLayout<37>;
extern template class ZelkMeshStreamLayout<38>;
extern template class ZelkMeshStreamLayout<39>;
extern template class ZelkMeshStreamLayout<40>;
extern template class ZelkMeshStreamLayout<41>;
extern template class ZelkMeshStreamLayout<42>;
extern template class ZelkMeshStreamLayout<43>;
extern template class ZelkMeshStreamLayout<44>;
extern template class ZelkMeshStreamLayout<45>;
extern template class ZelkMeshStreamLayout<46>;
extern template class ZelkMeshStreamLayout<47>;
// Each id listed here needs its definition in the .cpp; without it, code that uses the class would
// fail to link.
extern template class ZelkMeshStreamLayout<48>;
