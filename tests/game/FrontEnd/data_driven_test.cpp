// The data-driven providers (weighted picks, elements, maxima and borrowed values) and their library
// (provider files loaded, loaded again, dropped, file-change notices), inside an application with
// game states and a GUI data manager; provider files are text resources in the scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Data/GameMath.h"
#include "FrontEnd/CDataDrivenProviderLibrary.h"
#include "Game/CSingletonRepository.h"
#include "gut/CGameDataQuery.h"
#include "qot/io/CFileSystem.h"
#include "qot/ptable/CPropTable.h"
#include "qot/modules/Services.h"
#include "res/CResManager.h"
#include "res/ResModule.h"
#include "support/StatesAppTest.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using NS = qot::HashStringNS;

// The game's random numbers from a list (the C library's range, 0 to 2^31 - 1), one a draw.
std::vector<int>& Draws() {
  static std::vector<int> draws;
  return draws;
}
int NextDraw() {
  if (Draws().empty()) return 0;
  const int d = Draws().front();
  Draws().erase(Draws().begin());
  return d;
}
// The draw RandomUnit turns into u.
int Unit(double u) { return int(u * 2147483648.0); }

class DataDriven : public test::StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    Draws().clear();
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "mods");
  }
  void TearDown() override {
    SetRandomSource(nullptr);
    mGame.reset();
    mDocument = resLock();
    CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  // A game-data provider of the document's dictionary.
  TDataDrivenGameProvider* Game(const std::string& text) {
    WriteFile("doc.bin", text);
    const resRef ref = qot::GetResManager()->Load(resFileId("doc.bin"));
    mDocument = resLock(ref);
    mGame.reset(new TDataDrivenGameProvider(NS("Doc"), mDocument));
    return mGame.get();
  }
  std::string Pick(const char* key) {
    gui::CGameDataQuery query;
    query.mProvider = mGame.get();
    query.mKey = NS(key);
    const std::string text = query.GetString();
    query.mProvider = nullptr;
    return text;
  }
  static void Notify(const char* path, sal_enums::EFileUpdateType kind) {
    qot::io::TFileChangeList changes;
    changes.push_back(qot::io::TFileChange(qot::io::CFileId(path), kind));
    qot::io::CFileSystem::Instance()->NotifyListeners(changes);
  }

  resLock mDocument;
  std::unique_ptr<TDataDrivenGameProvider> mGame;
};

// The weighted picks of the game-data provider, on a fixed list of random numbers.
TEST_F(DataDriven, WeightedPicksNeverRepeatAndFavourTheLeastPicked) {
  SetRandomSource(&NextDraw);
  Game("{ .one { .weighted [ a ] } .two { .weighted [ a b ] } .three { .weighted [ a b c ] } .none { .weighted [ ] }"
       "  .plain \"text\" .number 5 .badset { .weighted 3 } }");
  // One alternative: always it, without a draw.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Pick("one"), "a");
  EXPECT_EQ(mGame->FindSelector(NS("one"))->mEntries[0].second, 0u);
  // Two: the first is a draw among both, then they alternate whatever the draws say.
  Draws() = {1, Unit(0.99), Unit(0.0), Unit(0.5), Unit(0.99)};
  std::string seq;
  for (int i = 0; i < 5; ++i) seq += Pick("two");
  EXPECT_EQ(seq, "babab");
  // An empty set, a set that is no array, plain values and missing keys.
  EXPECT_EQ(Pick("none"), "");
  EXPECT_EQ(Pick("badset"), "");
  EXPECT_EQ(Pick("plain"), "text");
  EXPECT_EQ(Pick("number"), "");
  EXPECT_EQ(Pick("missing"), "");
  EXPECT_EQ(Pick(""), "");
  // Three, after a and b: a weighs 1 and c 2 (the previous pick b is out), so c comes for draws of
  // 1/3 and up.
  struct {
    double unit;
    const char* expected;
  } const kCases[] = {{0.0, "a"}, {0.33, "a"}, {0.34, "c"}, {0.99, "c"}};
  for (const auto& c : kCases) {
    Game("{ .three { .weighted [ a b c ] } }");
    Draws() = {0, Unit(0.0), Unit(c.unit)};
    EXPECT_EQ(Pick("three"), "a");
    EXPECT_EQ(Pick("three"), "b");
    EXPECT_EQ(Pick("three"), c.expected) << c.unit;
  }
}

// Over many fresh starts from a, b, c's third pick is c two times in three (the game's seeded random).
TEST_F(DataDriven, TheThirdOfThreeIsTheUnpickedTwiceInThree) {
  SeedRandom(7);
  int c = 0;
  const int runs = 3000;
  Game("{ .k { .weighted [ a b c ] } }");
  for (int i = 0; i < runs; ++i) {
    mGame->LoadData(mDocument);  // every count starts over
    std::string first = Pick("k"), second = Pick("k");
    if (first == second) FAIL() << "repeated " << first;
    const std::string third = Pick("k");
    ASSERT_NE(third, second);
    // The one not picked yet weighs twice the other.
    const std::string unpicked = first != "a" && second != "a" ? "a" : first != "b" && second != "b" ? "b" : "c";
    c += third == unpicked;
  }
  EXPECT_NEAR(double(c) / runs, 2.0 / 3.0, 0.04);
}

TEST_F(DataDriven, ValuesOfTheGameProviderAndItsQueries) {
  Game("{ .n 2.5 .t \"x\" .flag true .colour [ 255 0 0 255 ] .w { .weighted [ 1 2 ] } }");
  gui::CGameDataQuery query;
  WriteFile("bind.bin", "[ Doc n 4 ]");
  resLock bind(qot::GetResManager()->Load(resFileId("bind.bin")));
  mGame->BindQuery(&query, bind);
  query.mProvider = mGame.get();
  EXPECT_EQ(query.mKey, NS("n"));
  EXPECT_EQ(query.mKind, 4);
  EXPECT_FLOAT_EQ(query.GetFloat(), 2.5f);
  query.mKey = NS("t");
  EXPECT_FLOAT_EQ(query.GetFloat(), 0.0f);  // a text is no number
  query.mKey = NS("w");
  EXPECT_FLOAT_EQ(query.GetFloat(), 0.0f);  // numbers are not picked from a set
  query.mKey = NS("flag");
  EXPECT_TRUE(query.GetBool());
  query.mKey = NS("colour");
  EXPECT_FLOAT_EQ(query.GetColor().r, 1.0f);
  EXPECT_FLOAT_EQ(query.GetColor().g, 0.0f);
  query.mProvider = nullptr;
  EXPECT_EQ(mGame->GetName(), NS("Doc"));
}

// A set longer than the bound has no alternatives; one at the bound has them all.
TEST_F(DataDriven, LongWeightedSetsAreBounded) {
  for (const u32 n : {TDataDrivenGameProvider::kMaxWeightedEntries, TDataDrivenGameProvider::kMaxWeightedEntries + 1}) {
    std::string doc = "{ .k { .weighted [";
    for (u32 i = 0; i < n; ++i) doc += " v" + std::to_string(i);
    Game(doc + " ] } }");
    const auto* selector = mGame->FindSelector(NS("k"));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->mEntries.size(), n <= TDataDrivenGameProvider::kMaxWeightedEntries ? n : 0u);
    EXPECT_EQ(Pick("k").empty(), n > TDataDrivenGameProvider::kMaxWeightedEntries);
  }
}

TEST_F(DataDriven, InformationProviderElementsMaximaAndBorrowedValues) {
  gui::CKeyValueProvider lender(NS("Lender"), false);
  lender.SetFloat(NS("gold"), 42.0f);
  lender.SetString(NS("nick"), "Quill");
  gui.dataManager.RegisterProvider(&lender);
  WriteFile("info.bin",
            "{ .elements [ { .n 3 .t \"three\" .id four .b [ Lender gold ] .bt [ Lender nick ] .gone [ Nobody gold ]"
            "                .long [ Lender gold extra ] }"
            "              { .n -1 } ]"
            "  .elements_max [ { .n 10 .t \"x\" } ] }");
  resLock data(qot::GetResManager()->Load(resFileId("info.bin")));
  TDataDrivenInformationProvider info(NS("Info"), data);
  EXPECT_EQ(info.GetCount(), 2);
  EXPECT_FLOAT_EQ(info.GetValue(NS("n")), 3.0f);
  EXPECT_STREQ(info.GetText(NS("t")), "three");
  EXPECT_STREQ(info.GetText(NS("id")), "four");
  EXPECT_STREQ(info.GetText(NS("n")), "-UNDEFINED-");  // a number is no text
  EXPECT_FLOAT_EQ(info.GetValue(NS("t")), 0.0f);       // a text is no number
  EXPECT_STREQ(info.GetText(NS("missing")), "-UNDEFINED-");
  EXPECT_FLOAT_EQ(info.GetValue(NS("b")), 42.0f);
  EXPECT_STREQ(info.GetText(NS("bt")), "Quill");
  EXPECT_FLOAT_EQ(info.GetValue(NS("gone")), 0.0f);
  EXPECT_STREQ(info.GetText(NS("gone")), "-UNDEFINED-");
  EXPECT_FLOAT_EQ(info.GetValue(NS("long")), 0.0f);  // only a pair borrows
  EXPECT_FLOAT_EQ(info.GetMaxValue(NS("n")), 10.0f);
  EXPECT_FLOAT_EQ(info.GetMaxValue(NS("t")), 0.0f);
  EXPECT_EQ(gui.dataManager.GetBoundQueryCount(), 0u);  // the borrowing queries were handed back
  info.SetCurrentItem(1);
  EXPECT_FLOAT_EQ(info.GetValue(NS("n")), -1.0f);
  EXPECT_FLOAT_EQ(info.GetMaxValue(NS("n")), 0.0f);  // past "elements_max"
  info.SetCurrentItem(7);
  EXPECT_FLOAT_EQ(info.GetValue(NS("n")), 0.0f);
  info.SetCurrentItem(-3);
  EXPECT_STREQ(info.GetText(NS("t")), "-UNDEFINED-");
  gui.dataManager.UnregisterProvider(&lender);
  EXPECT_FLOAT_EQ(info.GetMaxValue(NS("n")), 0.0f);

  TDataDrivenInformationProvider empty(NS("Empty"), resLock());
  empty.SetCurrentItem(4);
  EXPECT_EQ(empty.GetCurrent(), 0);  // ignored without data
  EXPECT_EQ(empty.GetCount(), 0);
  EXPECT_STREQ(empty.GetText(NS("t")), "-UNDEFINED-");
  WriteFile("nomax.bin", "{ .elements [ { .n 1 } ] }");
  resLock nomax(qot::GetResManager()->Load(resFileId("nomax.bin")));
  EXPECT_FLOAT_EQ(TDataDrivenInformationProvider(NS("NoMax"), nomax).GetMaxValue(NS("n")), 0.0f);
}

TEST_F(DataDriven, TheLibraryLoadsRegistersAndLoadsAgain) {
  WriteFile("data/qzb/described.bin", "{ .name FromFile .elements [ ] }");
  WriteFile("data/qzb/menu.bin",
            "{ .providers ["
            "  { .name Both .information_display { .elements [ { .v 1 } { .v 2 } ] } .data_provider { .t \"one\" } }"
            "  { .file @\"data/qzb/described.bin\" .name Ignored .data_provider { .t \"from the entry\" } }"
            "  { .name Neither .other { } }"
            "  { .file @\"data/qzb/missing.bin\" .data_provider { .t \"x\" } }"
            "  7"
            "] }");
  CDataDrivenProviderLibrary* library = CDataDrivenProviderLibrary::Get();
  const resFileId menu("data/qzb/menu.bin");
  EXPECT_EQ(library->LoadFile(resFileId()), 0);
  EXPECT_EQ(library->GetFileCount(), 0u);
  ASSERT_EQ(library->LoadFile(menu), 1);
  EXPECT_EQ(library->GetProviderCount(menu), 2u);
  // Both kinds under the entry's name; the described entry takes its name from the file and its data
  // from the entry.
  EXPECT_NE(gui::IInformationProvider::Find(NS("Both")), nullptr);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("Both"))->GetCount(), 2);
  EXPECT_NE(gui.dataManager.FindProvider(NS("Both")), nullptr);
  CDataDrivenProvider* described = library->FindProvider(NS("FromFile"));
  ASSERT_NE(described, nullptr);
  EXPECT_EQ(described->GetInformationProvider(), nullptr);
  ASSERT_NE(gui.dataManager.FindProvider(NS("FromFile")), nullptr);
  EXPECT_EQ(library->FindProvider(NS("Ignored")), nullptr);
  EXPECT_EQ(library->FindProvider(NS("Neither")), nullptr);
  gui::CGameDataQuery query;
  query.mProvider = described->GetGameProvider();
  query.mKey = NS("t");
  EXPECT_STREQ(query.GetString(), "from the entry");
  query.mProvider = nullptr;

  // The same file again: one set, the old providers gone from the registries.
  const u32 providers = gui.dataManager.GetProviderCount();
  ASSERT_EQ(library->LoadFile(menu), 1);
  EXPECT_EQ(library->GetFileCount(), 1u);
  EXPECT_EQ(library->GetProviderCount(menu), 2u);
  EXPECT_EQ(gui.dataManager.GetProviderCount(), providers);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("Both")), library->FindProvider(NS("Both"))->GetInformationProvider());

  // The reload trigger loads every file again, then says so.
  states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_ReloadDataDrivenProviders"), CPropTable());
  EXPECT_EQ(Count("TARVOCK_DataDrivenProvidersReloaded"), 1u);
  EXPECT_EQ(library->GetProviderCount(menu), 2u);

  // A missing file keeps an empty entry; Clear empties everything.
  EXPECT_EQ(library->LoadFile(resFileId("data/qzb/nothing.bin")), 0);
  EXPECT_EQ(library->GetFileCount(), 2u);
  library->Clear();
  EXPECT_EQ(library->GetFileCount(), 0u);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("Both")), nullptr);
  EXPECT_EQ(gui.dataManager.FindProvider(NS("Both")), nullptr);
}

TEST_F(DataDriven, TheLoadTriggerTakesAFileArgument) {
  WriteFile("data/qzb/menu.bin", "{ .providers [ { .name M .data_provider { .t x } } ] }");
  CDataDrivenProviderLibrary* library = CDataDrivenProviderLibrary::Get();
  CPropTable none;
  states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_LoadDataDrivenProviders"), none);
  EXPECT_EQ(library->GetFileCount(), 0u);
  CPropTable arguments;
  arguments.Add(NS("file"), resFileId("data/qzb/menu.bin"));
  states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_LoadDataDrivenProviders"), arguments);
  EXPECT_EQ(library->GetProviderCount(resFileId("data/qzb/menu.bin")), 1u);
  // The library's end takes its triggers and providers away.
  const u32 triggers = states->GetRootGraph()->GetTriggerCount();
  CSingletonRepository::GetInstance().DestroyAll();
  EXPECT_EQ(states->GetRootGraph()->GetTriggerCount(), triggers - 2);
  EXPECT_EQ(gui.dataManager.FindProvider(NS("M")), nullptr);
}

// A change notice names a file by its name part: another folder and another spelling of the name
// count, another kind of change does not.
TEST_F(DataDriven, AChangedSourceFileRaisesTheAction) {
  WriteFile("data/qzb/menu.bin", "{ .providers [ ] }");
  CDataDrivenProviderLibrary* library = CDataDrivenProviderLibrary::Get();
  library->LoadFile(resFileId("data/qzb/menu.bin"));
  struct {
    const char* path;
    sal_enums::EFileUpdateType kind;
    u32 raised;
  } const kCases[] = {
      {"elsewhere/MENU.txt", sal_enums::FILE_UPDATE_CHANGED, 1},
      {"data/qzb/menu.bin", sal_enums::FILE_UPDATE_ADDED, 0},
      {"data/qzb/menu.bin", sal_enums::FILE_UPDATE_REMOVED, 0},
      {"data/qzb/menus.bin", sal_enums::FILE_UPDATE_CHANGED, 0},
      {"data/qzb/men.bin", sal_enums::FILE_UPDATE_CHANGED, 0},
  };
  for (const auto& c : kCases) {
    Raised().clear();
    Notify(c.path, c.kind);
    EXPECT_EQ(Count("TARVOCK_DataDrivenProvidersSourceChanged"), c.raised) << c.path;
  }
}

// The proof of the loop: a provider file in a native data folder is edited, the change notice raises
// the action, the reload reads the new values, and a GUI binding reads them.
TEST_F(DataDriven, AnEditedFileIsSeenAndReloadedThroughTheBinding) {
  WriteFile("mods/tips.bin", "{ .providers [ { .name Tips .data_provider { .tip \"old tip\" } } ] }");
  CDataDrivenProviderLibrary* library = CDataDrivenProviderLibrary::Get();
  CPropTable arguments;
  arguments.Add(NS("file"), resFileId("mods/tips.bin"));
  states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_LoadDataDrivenProviders"), arguments);
  WriteFile("bind.bin", "[ Tips tip ]");
  resLock bind(qot::GetResManager()->Load(resFileId("bind.bin")));
  gui::CGameDataQuery query;
  gui.dataManager.BindParameter(&query, bind);
  EXPECT_STREQ(query.GetString(), "old tip");

  WriteFile("mods/tips.bin", "{ .providers [ { .name Tips .data_provider { .tip \"new tip\" } } ] }");
  Notify("mods/tips.bin", sal_enums::FILE_UPDATE_CHANGED);
  ASSERT_EQ(Count("TARVOCK_DataDrivenProvidersSourceChanged"), 1u);
  states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_ReloadDataDrivenProviders"), CPropTable());
  // The old provider left the registry and unbound the query; bound again, it reads the new file.
  EXPECT_FALSE(query.IsBound());
  gui.dataManager.BindParameter(&query, bind);
  EXPECT_STREQ(query.GetString(), "new tip");
  (void)library;
}

}  // namespace
