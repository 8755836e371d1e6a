// The configuration-sets service and the console's argument dictionaries.
#include <string>
#include <vector>

#include "gut/CCfgSetsMgr.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;

class CfgSets : public RuntimeTest {
 public:
  void RunA() { ran.push_back("A"); }
  void RunB() { ran.push_back("B"); }
  void RunOther() { ran.push_back("other"); }

 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    sets = cfg::CreateObject<CCfgSetsMgr>(0, cfg::TMemoryMonitorInfo());
    sets->AddSet(NS("A"), CCfgSetsMgr::TStartFn(this, &CfgSets::RunA));
    sets->AddSet(NS("B"), CCfgSetsMgr::TStartFn(this, &CfgSets::RunB));
  }
  void TearDown() override {
    cfg::DestroyObject(0, sets);
    RuntimeTest::TearDown();
  }
  // A dictionary read from the resource text form.
  bool Parse(const char* text, res::CRes& out) {
    qot::CMemInputStream in(text, u32(std::strlen(text)));
    return res::ParseTextToRes(&in, out);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (u32 i = 0; i < writer.GetLineCount(); ++i) lines.push_back(writer.GetLine(i).mText);
    return lines;
  }
  bool Console(const char* line) {
    ran.clear();
    writer.Begin();
    return gut::RunCommandLine(line, writer);
  }

  CCfgSetsMgr* sets = nullptr;
  std::vector<std::string> ran;
  qot::CTextWriter writer;
};

const std::vector<std::string> kHelp = {
    "CfgSets .ActiveSets [ SetName0 SetName1 ]",
    "\tConfigura como activa una lista de sets.",
    "\tLos sets a activar deben de haber sido registrados previamente (CCfgSetsMgr::AddSet)",
};

TEST_F(CfgSets, RegistrationKeepsTheFirstFunctionAndRefusesEmptyOnes) {
  sets->AddSet(NS("A"), CCfgSetsMgr::TStartFn(static_cast<CfgSets*>(this), &CfgSets::RunOther));
  sets->AddSet(NS(""), CCfgSetsMgr::TStartFn(static_cast<CfgSets*>(this), &CfgSets::RunOther));
  sets->AddSet(NS("C"), CCfgSetsMgr::TStartFn());
  ASSERT_EQ(sets->GetSetCount(), 2u);
  EXPECT_EQ(sets->GetSet(0).mName, NS("A"));
  EXPECT_EQ(sets->GetSet(1).mName, NS("B"));
  EXPECT_EQ(sets->GetName(), NS("CfgSetsMgr"));

  res::CRes doc;
  ASSERT_TRUE(Parse("{ .ActiveSets [ A ] }", doc));
  EXPECT_TRUE(sets->ActivateSets(resLock(&doc)));
  EXPECT_EQ(ran, std::vector<std::string>({"A"}));
}

TEST_F(CfgSets, ActivationFollowsTheListAndAnswersWhetherAnySetRan) {
  struct Case {
    const char* text;
    bool answer;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {"{ .ActiveSets [ B A ] }", true, {"B", "A"}},
      {"{ .ActiveSets [ A Missing A ] }", true, {"A", "A"}},  // twice runs twice
      {"{ .ActiveSets [ \"B\" 7 ] }", true, {"B"}},           // a string names it too; a number names nothing
      {"{ .ActiveSets [ ] }", false, {}},
      {"{ .ActiveSets [ Missing ] }", false, {}},
      {"{ .ActiveSets A }", false, {}},  // not an array
      {"{ .Other [ A ] }", false, {}},
  };
  for (const Case& c : cases) {
    res::CRes doc;
    ASSERT_TRUE(Parse(c.text, doc)) << c.text;
    ran.clear();
    EXPECT_EQ(sets->ActivateSets(resLock(&doc)), c.answer) << c.text;
    EXPECT_EQ(ran, c.ran) << c.text;
  }
  ran.clear();
  EXPECT_FALSE(sets->ActivateSets(resLock()));
  EXPECT_TRUE(ran.empty());
}

TEST_F(CfgSets, TheConsoleHandsTheRestOfTheLineAsADictionary) {
  EXPECT_TRUE(Console("CfgSets .ActiveSets [ A Missing A ]"));
  EXPECT_EQ(ran, std::vector<std::string>({"A", "A"}));
  EXPECT_TRUE(Lines().empty());

  EXPECT_TRUE(Console("  CfgSets\t.ActiveSets [ B ] // a comment at the end"));
  EXPECT_EQ(ran, std::vector<std::string>({"B"}));
  EXPECT_TRUE(Console("CfgSets .Note \"}\" .ActiveSets [ A ] "));  // a brace inside a string is text
  EXPECT_EQ(ran, std::vector<std::string>({"A"}));

  // Nothing ran: the error line, then the help.
  std::vector<std::string> expected = kHelp;
  expected.insert(expected.begin(), "Syntax error or no set found.");
  for (const char* line : {"CfgSets .ActiveSets [ ]", "CfgSets", "CfgSets .ActiveSets [ Missing ]"}) {
    EXPECT_TRUE(Console(line)) << line;
    EXPECT_TRUE(ran.empty()) << line;
    EXPECT_EQ(Lines(), expected) << line;
    EXPECT_EQ(writer.GetLine(0).mKind, qot::CTextWriter::kLineError) << line;
    EXPECT_EQ(writer.GetLine(1).mKind, qot::CTextWriter::kLineTitle) << line;
  }
  writer.Begin();
  EXPECT_TRUE(gut::RunCommand(NS("CfgSets"), writer));
  EXPECT_EQ(Lines(), expected);

  // A rest that is not dictionary pairs runs nothing: the parse error and the help.
  // A brace of the line's own that closes the dictionary early leaves text unread: refused too.
  for (const char* line : {"CfgSets ActiveSets [ A ]", "CfgSets .ActiveSets [ A", "CfgSets .ActiveSets < 1 A >",
                           "CfgSets .ActiveSets [ A ] } .Junk [", "CfgSets .ActiveSets [ A ] }", "CfgSets } B"}) {
    EXPECT_TRUE(Console(line)) << line;
    EXPECT_TRUE(ran.empty()) << line;
    ASSERT_EQ(Lines().size(), kHelp.size() + 1) << line;
    EXPECT_EQ(writer.GetLine(0).mKind, qot::CTextWriter::kLineError) << line;
  }

  EXPECT_FALSE(Console("NoSuchCommand .ActiveSets [ A ]"));
  EXPECT_FALSE(Console(""));
  EXPECT_FALSE(Console(nullptr));
}

TEST_F(CfgSets, ALongLegitimateListRunsAndAnOverlongLineIsRefusedUnread) {
  std::string line = "CfgSets .ActiveSets [";
  for (int i = 0; i < 5000; ++i) line += " A";
  line += " ]";
  EXPECT_TRUE(Console(line.c_str()));
  EXPECT_EQ(ran.size(), 5000u);

  std::string huge = "CfgSets .ActiveSets [ A ]";
  huge.append(gut::kMaxCommandLine, ' ');
  EXPECT_TRUE(Console(huge.c_str()));
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(writer.GetLine(0).mKind, qot::CTextWriter::kLineError);
}

TEST_F(CfgSets, OtherCommandNamesAreLeftAlone) {
  res::CRes doc;
  ASSERT_TRUE(Parse("{ .ActiveSets [ A ] }", doc));
  writer.Begin();
  sets->ExecuteCommand(NS("Other"), resLock(&doc), writer);
  sets->GetCommandHelp(NS("Other"), writer);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(writer.GetLineCount(), 0u);

  writer.Begin();
  ASSERT_TRUE(gut::GetCommandHelp(NS("CfgSets"), writer));
  EXPECT_EQ(Lines(), kHelp);

  // The command leaves with the service.
  cfg::DestroyObject(0, sets);
  sets = nullptr;
  EXPECT_FALSE(gut::IsCommandRegistered(NS("CfgSets")));
}

}  // namespace
