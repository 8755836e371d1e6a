// The data queries: the formatter against the C library on the conversions it takes and refusing the
// others, and the "format", "if_else" and "switch" providers as layouts bind them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "GuiFixture.h"
#include "gui/CDataQueries.h"
#include "gut/CGameDataQuery.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

using TDoc = TSampleDoc;

std::string Format(const char* conversion, double value) {
  gui::TConversion parsed;
  EXPECT_EQ(gui::ScanConversion(conversion, parsed), std::strlen(conversion)) << conversion;
  char out[32];
  gui::FormatValue(parsed, value, out);
  return out;
}

TEST(Formatter, AgreesWithTheCLibraryOnTheConversionsItTakes) {
  const char* floats[] = {"%f", "%.1f", "%8.3f", "%-8.2f|", "%+e", "% E", "%#g", "%010.4G", "%a", "%.3A", "%F"};
  const double values[] = {0.0, 1.5, -2.25, 1234567.891, 1e-7, -0.0};
  for (const char* conversion : floats) {
    // The trailing "|" shows the left alignment; the scan stops at the letter.
    const std::string bare(conversion, std::strcspn(conversion, "|"));
    for (double v : values) {
      char want[32];
      std::snprintf(want, sizeof want, bare.c_str(), v);
      EXPECT_EQ(Format(bare.c_str(), v), want) << bare << " " << v;
    }
  }
  const char* integers[] = {"%d", "%i", "%5d", "%-5d", "%+d", "%05i", "% d", "%.3d"};
  for (const char* conversion : integers) {
    for (double v : {0.0, 3.7, -3.7, 10.0, 2147483647.0, -2147483648.0}) {
      char want[32];
      std::snprintf(want, sizeof want, conversion, int(v));
      EXPECT_EQ(Format(conversion, v), want) << conversion << " " << v;
    }
  }
  EXPECT_EQ(Format("%u", 42.9), "42");
  // Results beyond 31 characters are cut.
  EXPECT_EQ(Format("%.40f", 1.0).size(), 31u);
  EXPECT_EQ(Format("%99d", 1.0).size(), 31u);
}

TEST(Formatter, CombinedFlagsAndZeroPrecisionAgreeWithTheCLibrary) {
  // Flags that override each other ("-" beats "0", "+" beats " ") and precisions written with
  // a leading zero or none at all are passed on as the C library reads them.
  const char* floats[] = {"%-010.2f", "%+ f", "% +e", "%#.0f", "%.0e", "%.f", "%.05f", "%#.0G", "%00008.1f"};
  for (const char* conversion : floats) {
    for (double v : {0.5, -7.25, 1e10, -0.0}) {
      char want[32];
      std::snprintf(want, sizeof want, conversion, v);
      EXPECT_EQ(Format(conversion, v), want) << conversion << " " << v;
    }
  }
  for (const char* conversion : {"%-05d", "%+ d", "%.0d", "%-+3i"}) {
    for (double v : {0.0, -4.0, 99.9}) {
      char want[32];
      std::snprintf(want, sizeof want, conversion, int(v));
      EXPECT_EQ(Format(conversion, v), want) << conversion << " " << v;
    }
  }
}

TEST(Formatter, RefusesWhatWouldReadOrWriteBeyondOneNumber) {
  // "*" reads an argument, n writes one, p s c x o take other types, a width of three digits is
  // more than any display needs: all show nothing.
  for (const char* conversion : {"%n", "%*d", "%.*f", "%p", "%s", "%c", "%x", "%X", "%o", "%100d", "%.100f", "%5-d"}) {
    gui::TConversion parsed;
    ASSERT_NE(gui::ScanConversion(conversion, parsed), 0u) << conversion;
    EXPECT_FALSE(gui::IsNumericConversion(parsed)) << conversion;
    char out[32] = "untouched";
    gui::FormatValue(parsed, 1.0, out);
    EXPECT_STREQ(out, "") << conversion;
  }
  // Length modifiers, a lone percent sign and unknown letters are no conversion at all.
  for (const char* text : {"%ld", "%hd", "%", "%5", "%q", "%Lf"}) {
    gui::TConversion parsed;
    EXPECT_EQ(gui::ScanConversion(text, parsed), 0u) << text;
  }
  gui::TConversion integer;
  gui::ScanConversion("%d", integer);
  char out[32];
  gui::FormatValue(integer, std::nan(""), out);
  EXPECT_STREQ(out, "");
  gui::FormatValue(integer, 1e30, out);
  EXPECT_STREQ(out, "9200000000000000000");
}

class DataQueries : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    Manager().RegisterProvider(&values);
  }
  void TearDown() override {
    Manager().UnregisterProvider(&values);
    GuiTest::TearDown();
  }
  gui::CGameDataManager& Manager() { return *mSystem->GetGameDataManager(); }
  // What a control does: the change time first, then the text.
  std::string Text(gui::CGameDataQuery& q) {
    q.GetChangeTime();
    return q.GetString();
  }
  gui::CKeyValueProvider values{NS("v"), false};
};

TEST_F(DataQueries, FormatFillsConversionsWithTheirParameters) {
  values.SetFloat(NS("a"), 3.7f);
  values.SetFloat(NS("b"), 10.0f);
  values.SetFloat(NS("x"), 1.5f);
  values.SetString(NS("name"), "Quill");
  values.SetFloat(NS("big"), 1e30f);
  struct {
    const char* description;
    const char* shows;
  } cases[] = {
      {R"([ format "%d and %d" [ v a ] [ v b ] ])", "3 and 10"},
      {R"([ format "%f" [ v x ] ])", "1.50"},
      {R"([ format "%.1f" [ v x ] ])", "1.5"},
      {R"([ format "<%8s>" [ v name ] ])", "<Quill>"},
      {R"([ format "100%%" ])", "100%"},
      {R"([ format "%n|%p" [ v a ] [ v b ] ])", "|"},
      {R"([ format "%ld" [ v a ] ])", "%ld"},
      {R"([ format "%d" [ nobody a ] ])", "0"},  // an unbound parameter reads 0
      {R"([ format 5 [ v a ] ])", ""},
  };
  for (const auto& c : cases) {
    TDoc d(c.description);
    gui::CGameDataQuery q;
    Manager().BindParameter(&q, d.Lock());
    ASSERT_TRUE(q.IsBound()) << c.description;
    EXPECT_EQ(Text(q), c.shows) << c.description;
  }
  TDoc longFloat(R"([ format "%f" [ v big ] ])");
  gui::CGameDataQuery q;
  Manager().BindParameter(&q, longFloat.Lock());
  EXPECT_EQ(Text(q).size(), 31u);
}

TEST_F(DataQueries, FormatFollowsItsParametersAndABoundFormat) {
  values.SetFloat(NS("a"), 1.0f);
  values.SetString(NS("fmt"), "[%d]");
  TDoc d("[ format [ v fmt ] [ v a ] ]");
  gui::CGameDataQuery q;
  Manager().BindParameter(&q, d.Lock());
  EXPECT_EQ(Text(q), "[1]");
  const u32 before = q.GetChangeTime();
  values.SetFloat(NS("a"), 2.0f);
  EXPECT_GT(q.GetChangeTime(), before);
  EXPECT_EQ(Text(q), "[2]");
  // The format gains conversions it has no parameters for: they show nothing.
  values.SetString(NS("fmt"), "%d-%d-%s-%f");
  EXPECT_EQ(Text(q), "2---");
}

TEST_F(DataQueries, IfElseChoosesByItsCondition) {
  values.SetFloat(NS("on"), 0.0f);
  values.SetFloat(NS("n"), 7.0f);
  TDoc literal("[ if_else true 5 6 ]");
  gui::CGameDataQuery q;
  Manager().BindParameter(&q, literal.Lock());
  EXPECT_FLOAT_EQ(q.GetFloat(), 5.0f);
  EXPECT_STREQ(q.GetString(), "");

  TDoc bound(R"([ if_else [ v on ] [ v n ] "off" ])");
  gui::CGameDataQuery b;
  Manager().BindParameter(&b, bound.Lock());
  EXPECT_STREQ(b.GetString(), "off");
  EXPECT_FLOAT_EQ(b.GetFloat(), 0.0f);
  values.SetFloat(NS("on"), 1.0f);
  EXPECT_FLOAT_EQ(b.GetFloat(), 7.0f);
  EXPECT_GE(b.GetChangeTime(), values.GetChangeStamp());

  TDoc colours("[ if_else [ v on ] [ 255 0 0 ] [ 255 0 ] ]");
  gui::CGameDataQuery c;
  Manager().BindParameter(&c, colours.Lock());
  const GColor<float> red = c.GetColor();
  EXPECT_FLOAT_EQ(red.r, 1.0f);
  EXPECT_FLOAT_EQ(red.g, 0.0f);
  EXPECT_FLOAT_EQ(red.a, 1.0f);
  values.SetFloat(NS("on"), 0.0f);
  EXPECT_FLOAT_EQ(c.GetColor().g, 1.0f);  // two numbers: white
}

TEST_F(DataQueries, SwitchSelectsACaseAndWritesIntoIt) {
  values.SetFloat(NS("i"), 0.0f);
  TDoc two(R"([ switch { .statement [ v i ] .cases [ "no" "yes" ] } ])");
  gui::CGameDataQuery b;
  Manager().BindParameter(&b, two.Lock());
  EXPECT_STREQ(b.GetString(), "no");
  values.SetFloat(NS("i"), 1.0f);
  EXPECT_STREQ(b.GetString(), "yes");

  TDoc three(R"([ switch { .statement [ v i ] .cases [ "a" { .x 1 } 7 ] .boolean false } ])");
  gui::CGameDataQuery q;
  Manager().BindParameter(&q, three.Lock());
  values.SetFloat(NS("i"), 0.0f);
  EXPECT_STREQ(q.GetString(), "a");
  values.SetFloat(NS("i"), 1.0f);
  EXPECT_FLOAT_EQ(q.GetFloat(), 7.0f);  // the dictionary made no case
  // Past the list, negative or not a number: no case, neutral answers, writes go nowhere.
  for (float index : {2.0f, 1000.0f, -1.0f, std::nanf("")}) {
    values.SetFloat(NS("i"), index);
    EXPECT_STREQ(q.GetString(), "");
    EXPECT_FLOAT_EQ(q.GetFloat(), 0.0f);
    q.SetString("x");
    q.SetFloat(3.0f);
  }
  // A string case keeps its own copy of the text it is given.
  values.SetFloat(NS("i"), 0.0f);
  char buffer[16];
  std::strcpy(buffer, "written");
  q.SetString(buffer);
  std::strcpy(buffer, "overwritten");
  EXPECT_STREQ(q.GetString(), "written");
  q.SetBool(true);
  EXPECT_TRUE(q.GetBool());
  values.SetFloat(NS("i"), 1.0f);
  q.SetFloat(9.0f);
  EXPECT_FLOAT_EQ(q.GetFloat(), 9.0f);
}

TEST_F(DataQueries, RebindingLeavesNothingBehind) {
  values.SetFloat(NS("i"), 0.0f);
  TDoc d(R"([ switch { .statement [ v i ] .cases [ [ v i ] [ 0 0 255 ] ] } ])");
  gui::CGameDataQuery q;
  const u32 bound = Manager().GetBoundQueryCount();
  for (int i = 0; i < 100; ++i) Manager().BindParameter(&q, d.Lock());
  q.Unbind();
  EXPECT_EQ(Manager().GetBoundQueryCount(), bound);
}

}  // namespace
}  // namespace qoz::test
