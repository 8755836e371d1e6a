#pragma once
// qoz::dtl::fvector<T, N>: a vector over N elements of inline storage. Its descriptor is marked fixed, so
// the storage is never reallocated or freed and the vector never grows: an insertion beyond N fails.
#include "qot/dtl/vector.h"

namespace qoz::dtl {

template <class T, u32 N>
class fvector : public vector<T> {
  static_assert(N > 0, "fvector needs room for at least one element");

 public:
  static const TElemInfo* __InitFixed() {
    static constexpr TElemInfo gInfo{&manipulator<T>::destroy, &manipulator<T>::createcopy, 1, sizeof(T)};
    return &gInfo;
  }

  fvector() : vector<T>(typename vector<T>::fixed_tag{}, __InitFixed(), mStorage, N) {}
  fvector(const fvector& other) : fvector() { vector<T>::operator=(other); }
  fvector(const vector<T>& other) : fvector() { vector<T>::operator=(other); }
  fvector(std::initializer_list<T> il) : fvector() { this->insert(this->end(), il.begin(), il.end()); }
  fvector& operator=(const fvector& other) {
    vector<T>::operator=(other);
    return *this;
  }
  fvector& operator=(const vector<T>& other) {
    vector<T>::operator=(other);
    return *this;
  }
  bool full() const { return this->mSize == N; }

 private:
  alignas(T) unsigned char mStorage[N * sizeof(T)];
};

}  // namespace qoz::dtl
