// The 49 stream layouts, made once here, and the factory that picks one by
// its layout id.
#include "geometry/zelk_mesh_stream_layouts.h"

#include <array>
#include <new>
#include <utility>

// Emits the code of every layout class in this translation unit, as the counterpart of the extern
// declarations in the header. The maker table below then bridges run time and compile time: a
// layout id that is only known at run time indexes the table, and the entry calls a function whose
// template argument is that same id. An added layout needs a line here, an extern line in the
// header and a higher kVertexLayoutCount.
template class ZelkMeshStreamLayout<0>;
template class ZelkMeshStreamLayout<1>;
template class ZelkMeshStreamLayout<2>;
template class ZelkMeshStreamLayout<3>;
template class ZelkMeshStreamLayout<4>;
template class ZelkMeshStreamLayout<5>;
template class ZelkMeshStreamLayout<6>;
template class ZelkMeshStreamLayout<7>;
template class ZelkMeshStreamLayout<8>;
template class ZelkMeshStreamLayout<9>;
template class ZelkMeshStreamLayout<10>;
template class ZelkMeshStreamLayout<11>;
template class ZelkMeshStreamLayout<12>;
template class ZelkMeshStreamLayout<13>;
template class ZelkMeshStreamLayout<14>;
template class ZelkMeshStreamLayout<15>;
template class ZelkMeshStreamLayout<16>;
template class ZelkMeshStreamLayout<17>;
template class ZelkMeshStreamLayout<18>;
template class ZelkMeshStreamLayout<19>;
template class ZelkMeshStreamLayout<20>;
template class ZelkMeshStreamLayout<21>;
template class ZelkMeshStreamLayout<22>;
template class ZelkMeshStreamLayout<23>;
template class ZelkMeshStreamLayout<24>;
template class ZelkMeshStreamLayout<25>;
template class ZelkMeshStreamLayout<26>;
template class ZelkMeshStreamLayout<27>;
template class ZelkMeshStreamLayout<28>;
template class ZelkMeshStreamLayout<29>;
template class ZelkMeshStreamLayout<30>;
template class ZelkMeshStreamLayout<31>;
template class ZelkMeshStreamLayout<32>;
template class ZelkMeshStreamLayout<33>;
template class ZelkMeshStreamLayout<34>;
template class ZelkMeshStreamLayout<35>;
template class ZelkMeshStreamLayout<36>;
template class ZelkMeshStreamLayout<37>;
template class ZelkMeshStreamLayout<38>;
template class ZelkMeshStreamLayout<39>;
template class ZelkMeshStreamLayout<40>;
template class ZelkMeshStreamLayout<41>;
template class ZelkMeshStreamLayout<42>;
template class ZelkMeshStreamLayout<43>;
template class ZelkMeshStreamLayout<44>;
template class ZelkMeshStreamLayout<45>;
template class ZelkMeshStreamLayout<46>;
template class ZelkMeshStreamLayout<47>;
template class ZelkMeshStreamLayout<48>;

namespace {

using MakeStream = ZelkMeshStream* (*)(int32_t);

// Gives all layouts one function signature, so that their constructors can sit in a single table.
// Nothrow turns a failed allocation of the object into null.
template <int Id>
ZelkMeshStream* makeStream(int32_t n) {
  return new (std::nothrow) ZelkMeshStreamLayout<Id>(n);
}

// Expands the sequence 0, 1, 2 and so on in order, so entry k holds makeStream<k> and the index is
// the layout id.
template <int... Ids>
constexpr std::array<MakeStream, sizeof...(Ids)> makers(std::integer_sequence<int, Ids...>) {
  return {&makeStream<Ids>...};
}

constexpr std::array<MakeStream, kVertexLayoutCount> kMakers =
    makers(std::make_integer_sequence<int, kVertexLayoutCount>());

}  // namespace

std::unique_ptr<ZelkMeshStream> createMeshStream(uint32_t layoutId, int32_t n) {
  // The unsigned comparison also stops a negative id that was converted on the way in. With 49
  // layouts, id 48 passes and id 49 gives null.
  if (layoutId >= uint32_t(kVertexLayoutCount)) return nullptr;
  // A null from the maker passes straight through, so callers test the result for both a bad id
  // and lack of memory.
  return std::unique_ptr<ZelkMeshStream>(kMakers[layoutId](n));
}
