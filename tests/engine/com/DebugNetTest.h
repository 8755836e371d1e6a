#pragma once
// The fixture of the remote-debugging suites: the network pump, the property types that resource
// payloads need, and a DNS library that refuses every call, so that a server's publication stays in
// the process (no announcement leaves for the local network; the publication is then retried,
// which is harmless).
#include <gtest/gtest.h>

#include <memory>

#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/FormatConvert.h"
#include "res/UtilTypesFill.h"
#include "support/NetPumpTest.h"
#include "support/NoDnsSd.h"

namespace qoz::test {

struct DebugNetTest : NetPumpTest {
  std::unique_ptr<qot::CUtilTypes> types;
  void SetUp() override {
    NetPumpTest::SetUp();
    sal::SetDnsSdOps(&TNoDnsSd::kOps);
    ASSERT_TRUE(CreatePropHolder());
    types = std::make_unique<qot::CUtilTypes>();
    res::FillUtilTypes(*types);
    qot::FillFormatConverters(*types);
  }
  void TearDown() override {
    types.reset();
    sal::SetDnsSdOps(nullptr);
    NetPumpTest::TearDown();
  }
};

}  // namespace qoz::test
