// The notes: what the community document's flat note arrays give, the first note of a name, groups
// completed, and the backup's "CompletedNotes" written and read back.
#include <gtest/gtest.h>

#include <string>

#include "Social/CNotes.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using social::CNotes;
using NS = qot::HashStringNS;

res::CRes Parse(const std::string& text) {
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::CRes parsed;
  EXPECT_TRUE(res::ParseTextToRes(&in, parsed)) << text;
  return parsed;
}

class Notes : public test::RuntimeTest {
 protected:
  void TearDown() override {
    CNotes::DestroyInstance();
    RuntimeTest::TearDown();
  }
  void Load(const std::string& text) {
    res::CRes document = Parse(text);
    notes->Load(resLock(&document));
  }
  // The saved backup as a resource.
  res::CRes Saved() {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    EXPECT_TRUE(root.SetType(res::TYPE_DICT) && notes->Save(root));
    res::CRes flat;
    EXPECT_TRUE(res::EditRes::ToRes(tree, flat));
    return flat;
  }
  CNotes* notes = CNotes::GetInstance();
};

const char* const kDocument =
    "{ .Notes { .Groups [ { .Name tutorial .Notes [ Boolean a Countdown b 5 x Boolean c ] }"
    "                     { .Name bare } { .Name tutorial .Notes [ Boolean a2 ] } 7 ]"
    "           .Individuals [ Countdown kills 3 Boolean a Boolean ] } }";

TEST_F(Notes, FlatArraysGiveTheirNotesAndSkipStrayItems) {
  Load(kDocument);
  ASSERT_EQ(notes->GetGroups().size(), 2u);  // the second "tutorial" entry joins the first group
  const auto& tutorial = notes->GetGroups()[0].mNotes;
  ASSERT_EQ(tutorial.size(), 4u);
  EXPECT_EQ(tutorial[0].mName, NS("a"));
  EXPECT_EQ(tutorial[0].mType, CNotes::kBoolean);
  EXPECT_EQ(tutorial[1].mName, NS("b"));
  EXPECT_EQ(tutorial[1].mType, CNotes::kCountdown);
  EXPECT_EQ(tutorial[1].mValue, 5u);
  EXPECT_EQ(tutorial[1].mStartValue, 5u);
  EXPECT_EQ(tutorial[2].mName, NS("c"));  // x skipped on its own
  EXPECT_EQ(tutorial[3].mName, NS("a2"));
  EXPECT_FALSE(tutorial[2].mCompleted);
  // A trailing "Boolean" without a name adds nothing.
  ASSERT_EQ(notes->GetIndividuals().size(), 2u);
  EXPECT_EQ(notes->GetIndividuals()[0].mValue, 3u);

  EXPECT_TRUE(notes->IsGroupCompleted(NS("BARE")));  // declared without notes
  EXPECT_FALSE(notes->IsGroupCompleted(NS("tutorial")));
  EXPECT_FALSE(notes->IsGroupCompleted(NS("nowhere")));
  EXPECT_FALSE(notes->IsNoteCompleted(NS("nowhere")));

  // Loading again appends the notes again.
  Load(kDocument);
  EXPECT_EQ(notes->GetGroups()[0].mNotes.size(), 8u);
  EXPECT_EQ(notes->GetIndividuals().size(), 4u);
}

TEST_F(Notes, TheBackupRestoresTheFirstNoteOfEachName) {
  Load(kDocument);
  res::CRes backup = Parse(
      "{ .CompletedNotes [ a 1 0  gone 1 9  b 1 2  c 2 4  A 0 7  kills 1 0  a2 ] }");
  notes->Restore(resLock(&backup));
  // "a" is individual and in the group: only the individual one takes the triple (the later "A"
  // triple too: names go without case).
  EXPECT_EQ(notes->GetIndividuals()[1].mValue, 7u);
  EXPECT_FALSE(notes->GetIndividuals()[1].mCompleted);
  EXPECT_FALSE(notes->GetGroups()[0].mNotes[0].mCompleted);
  EXPECT_TRUE(notes->IsNoteCompleted(NS("b")));
  EXPECT_EQ(notes->FindNote(NS("b"))->mValue, 2u);
  EXPECT_FALSE(notes->IsNoteCompleted(NS("c")));  // only 1 completes
  EXPECT_EQ(notes->FindNote(NS("c"))->mValue, 4u);
  EXPECT_TRUE(notes->IsNoteCompleted(NS("kills")));
  // A partial last triple reads its missing elements as 0.
  EXPECT_FALSE(notes->IsNoteCompleted(NS("a2")));

  // Saved: individual notes first, then the groups' notes; read back into fresh notes alike.
  res::CRes saved = Saved();
  const resLock list = resLock(&saved).DictFind("CompletedNotes");
  ASSERT_EQ(list.GetSize(), 3u * 6u);
  EXPECT_EQ(list.Item(0u).AsId(NS()), NS("kills"));
  EXPECT_EQ(list.Item(1u).AsUInt(9), 1u);
  EXPECT_EQ(list.Item(6u).AsId(NS()), NS("a"));
  EXPECT_EQ(list.Item(9u).AsId(NS()), NS("b"));
  EXPECT_EQ(list.Item(11u).AsUInt(0), 2u);
  CNotes::DestroyInstance();
  notes = CNotes::GetInstance();
  Load(kDocument);
  notes->Restore(resLock(&saved));
  EXPECT_TRUE(notes->IsNoteCompleted(NS("b")));
  EXPECT_TRUE(notes->IsNoteCompleted(NS("kills")));
  EXPECT_EQ(notes->FindNote(NS("c"))->mValue, 4u);
}

TEST_F(Notes, AGroupIsCompletedWithEveryNote) {
  notes->AddBooleanNote(NS("g"), NS("one"));
  notes->AddCountdownNote(NS("g"), NS("two"), 4);
  bool found = true;
  EXPECT_EQ(notes->AddGroup(NS("other"), &found), 1u);
  EXPECT_FALSE(found);
  EXPECT_EQ(notes->AddGroup(NS("G"), &found), 0u);
  EXPECT_TRUE(found);
  notes->SetNoteState(NS("one"), true, 0);
  EXPECT_FALSE(notes->IsGroupCompleted(NS("g")));
  notes->SetNoteState(NS("two"), true, 0);
  EXPECT_TRUE(notes->IsGroupCompleted(NS("g")));
  EXPECT_TRUE(notes->IsGroupCompleted(NS("other")));
}

// A document may come with downloaded content: the notes it declares are bounded, and a backup of
// any length is read in one pass.
TEST_F(Notes, ADocumentDeclaresBoundedNotes) {
  std::string text = "{ .Notes { .Individuals [";
  for (u32 i = 0; i < CNotes::kMaxNotes + 10; ++i) text += " Boolean n" + std::to_string(i);
  text += " ] } }";
  Load(text);
  EXPECT_EQ(notes->GetIndividuals().size(), CNotes::kMaxNotes);
  std::string backup = "{ .CompletedNotes [";
  for (u32 i = 0; i < CNotes::kMaxNotes; ++i) backup += " n" + std::to_string(i) + " 1 0";
  backup += " ] }";
  res::CRes restored = Parse(backup);
  notes->Restore(resLock(&restored));
  EXPECT_TRUE(notes->IsNoteCompleted(NS("n0")));
  EXPECT_TRUE(notes->IsNoteCompleted(NS(("n" + std::to_string(CNotes::kMaxNotes - 1)).c_str())));
}

}  // namespace
