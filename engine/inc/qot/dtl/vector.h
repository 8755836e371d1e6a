#pragma once
// qoz::dtl::vector<T>: the engine's vector, the same layout and operations as svector<T>, with the
// object family's capacity rules: block insertions and resizes grow by the growth sequence.
#include "qot/dtl/svector.h"

namespace qoz::dtl {

template <class T>
class vector : public svector<T, true> {
 public:
  using svector<T, true>::svector;
  using svector<T, true>::operator=;
  vector() = default;
  vector(const vector&) = default;
  vector(vector&&) noexcept = default;
  vector& operator=(const vector&) = default;
  vector& operator=(vector&&) noexcept = default;

 protected:
  using typename svector<T, true>::fixed_tag;
  vector(fixed_tag tag, const TElemInfo* info, void* storage, u32 capacity) : svector<T, true>(tag, info, storage, capacity) {}
};

}  // namespace qoz::dtl
