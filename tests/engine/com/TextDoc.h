#pragma once
// A document parsed from the resource text syntax, kept alive with its root: the configuration trees
// the servers' suites hand to their hosts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "res/resLock.h"

namespace qoz::test {

struct TDoc {
  res::CRes res;
  resLock root;
};

inline std::unique_ptr<TDoc> Doc(const std::string& text) {
  auto doc = std::make_unique<TDoc>();
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::EditRes edit;
  EXPECT_TRUE(res::ParseTextToEditRes(&in, edit) && res::EditRes::ToRes(edit, doc->res)) << text;
  doc->root = resLock(&doc->res);
  return doc;
}

}  // namespace qoz::test
