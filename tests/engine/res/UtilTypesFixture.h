#pragma once
// A type catalogue filled with every base type, and the ways the catalogue suites call its entries:
// by record, text, hash, assign-if-different, and a value written into an editable resource, flattened
// and locked again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/UtilTypesFill.h"
#include "support/PropHolderScope.h"

namespace qoz::tests {

class UtilTypesFixture : public qoz::test::PropHolderScope, public ::testing::Test {
 public:
  using NS = qot::HashStringNS;

  void SetUp() override {
    ASSERT_TRUE(CreatePropHolder());
    res::FillUtilTypes(mTypes);
  }

  template <class T>
  const qot::CUtilTypes::TConverterRes& Record() {
    const qot::CUtilTypes::TConverterRes* record = mTypes.GetRecord(mTypes.FindType(dtl::TypeId<T>::Get()));
    EXPECT_NE(record, nullptr);
    return *record;
  }
  // The text in a buffer of size bytes filled with '#' beforehand.
  template <class T>
  std::string Text(const T& value, int size = 10000) {
    std::vector<char> buffer(size_t(size > 0 ? size : 1), '#');
    buffer.back() = '\0';
    EXPECT_TRUE(mTypes.ToStr(dtl::TypeId<T>::Get(), buffer.data(), size, &value));
    return buffer.data();
  }
  template <class T>
  u32 Hash(const T& value, s32* counter) {
    return Record<T>().mConverter->Hash(counter, &value);
  }
  template <class T>
  bool Assign(T& destination, const T& source) {
    bool changed = false;
    EXPECT_TRUE(mTypes.AssignIfDifferent(dtl::TypeId<T>::Get(), &destination, &source, &changed));
    return changed;
  }

  // Writes value under "p" of a fresh dictionary (typed unless plain), flattens the tree and locks
  // the cell written under "p" (an empty lock when nothing was written).
  template <class T>
  res::CResLock WriteAndLoad(const T& value, bool plain) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    EXPECT_TRUE(mTypes.WriteValue(dtl::TypeId<T>::Get(), &value, &root, NS("p"), plain));
    return res::CResLock(Flatten(tree)).DictFind(NS("p"));
  }
  // Every resource a test made stays alive until the test ends, with the locks on it.
  res::CRes* Flatten(res::EditRes& tree) {
    mFlats.push_back(std::make_unique<res::CRes>());
    EXPECT_TRUE(res::EditRes::ToRes(tree, *mFlats.back()));
    return mFlats.back().get();
  }

  qot::CUtilTypes mTypes;
  std::vector<std::unique_ptr<res::CRes>> mFlats;
};

}  // namespace qoz::tests
