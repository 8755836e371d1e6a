#pragma once
// qoz::dtl::vector<T>: the engine's vector, the same layout and operations as svector<T>.
#include "qot/dtl/svector.h"

namespace qoz::dtl {

template <class T>
class vector : public svector<T> {
 public:
  using svector<T>::svector;
  using svector<T>::operator=;
  vector() = default;
  vector(const vector&) = default;
  vector(vector&&) noexcept = default;
  vector& operator=(const vector&) = default;
  vector& operator=(vector&&) noexcept = default;

 protected:
  using typename svector<T>::fixed_tag;
  vector(fixed_tag tag, const TElemInfo* info, void* storage, u32 capacity) : svector<T>(tag, info, storage, capacity) {}
};

}  // namespace qoz::dtl
