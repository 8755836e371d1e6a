#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sal/ports.h"

namespace {
using namespace qoz;

constexpr const char* kVariable = "QOZ_PORTS_TEST_PORT";

struct TScopedVariable {
  explicit TScopedVariable(const char* value) {
    if (value) setenv(kVariable, value, 1);
    else unsetenv(kVariable);
  }
  ~TScopedVariable() { unsetenv(kVariable); }
};

TEST(Ports, TheVariableReplacesTheConfiguredPortOnlyWhenItIsOne) {
  const struct {
    const char* value;
    u32 expected;
  } cases[] = {{nullptr, 4300}, {"", 4300},     {"41234", 41234}, {"1", 1},       {"65535", 65535},
               {"0", 4300},     {"65536", 4300}, {"-5", 4300},     {"12ab", 4300}, {" 80", 4300}};
  for (const auto& c : cases) {
    TScopedVariable variable(c.value);
    EXPECT_EQ(sal::OverridePort(kVariable, 4300), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(Ports, AnAddressTakesTheVariablesPortInPlaceOfItsOwn) {
  const struct {
    const char* address;
    const char* expected;  // null: left as it is
  } cases[] = {
      {"http://127.0.0.1:8310/web/", "http://127.0.0.1:41234/web/"},
      {"http://127.0.0.1/online", "http://127.0.0.1:41234/online"},
      {"127.0.0.1:8310/web/avatars", "127.0.0.1:41234/web/avatars"},
      {"127.0.0.1:8310", "127.0.0.1:41234"},
      {"localhost", "localhost:41234"},
      {"https://example.org:443?x=1", "https://example.org:41234?x=1"},
      {"http://:8310/", nullptr},
      {"", nullptr},
  };
  TScopedVariable variable("41234");
  for (const auto& c : cases) {
    char out[64] = "untouched";
    const bool moved = sal::OverrideAddressPort(kVariable, c.address, out, sizeof out);
    EXPECT_EQ(moved, c.expected != nullptr) << c.address;
    EXPECT_EQ(std::string(out), c.expected ? c.expected : "untouched") << c.address;
  }
  // A result that does not fit leaves the buffer alone.
  char small[12] = "untouched";
  EXPECT_FALSE(sal::OverrideAddressPort(kVariable, "http://127.0.0.1/", small, sizeof small));
  EXPECT_STREQ(small, "untouched");
  unsetenv(kVariable);
  char out[64] = "untouched";
  EXPECT_FALSE(sal::OverrideAddressPort(kVariable, "http://127.0.0.1:8310/", out, sizeof out));
}

// Only an address on this machine follows the services: an outside page keeps its port, and so does a
// host that merely begins like this machine's.
TEST(Ports, OnlyAddressesOnThisMachineFollowTheServices) {
  struct TCase {
    const char* address;
    const char* expected;  // null: not moved
  };
  const TCase cases[] = {
      {"http://127.0.0.1:8310/web/free_gold_%s.html", "http://127.0.0.1:41234/web/free_gold_%s.html"},
      {"http://LOCALHOST/web/feedback.html", "http://LOCALHOST:41234/web/feedback.html"},
      {"127.0.0.1", "127.0.0.1:41234"},
      {"https://support.quillbrawler.example/linux", nullptr},
      {"http://127.0.0.10:8310/web/", nullptr},
      {"http://localhost.example:8310/", nullptr},
      {"http://quillbrawler.example/?next=http://127.0.0.1:8310/", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  TScopedVariable variable("41234");
  for (const auto& c : cases) {
    char out[64] = "untouched";
    const char* shown = c.address ? c.address : "(null)";
    EXPECT_EQ(sal::OverrideLocalAddressPort(kVariable, c.address, out, sizeof out), c.expected != nullptr) << shown;
    EXPECT_EQ(std::string(out), c.expected ? c.expected : "untouched") << shown;
  }
  EXPECT_TRUE(sal::IsLocalAddress("127.0.0.1"));
  EXPECT_FALSE(sal::IsLocalAddress("quillbrawler.example"));
}

}  // namespace
