#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EntitiesFixture.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CVisualDesc.h"
#include "game/Data/DataTestRes.h"
#include "res/CRes.h"
#include "res/EditRes.h"

namespace qoz::test {
namespace {

using datatest::TextRes;
using game::CAddVisualsDesc;
using game::CShaderParamsDesc;
using game::CTagList;
using game::CVisualDesc;

class VisualDesc : public EntitiesTest {};

CTagList TagsOf(const std::string& words) {
  CTagList tags;
  std::istringstream in(words);
  for (std::string w; in >> w;) tags.Add(CTagList::TTag(w.c_str()));
  return tags;
}

std::string Found(const CVisualDesc& visuals, const std::string& words) {
  resFileId file;
  if (!visuals.FindVisual(TagsOf(words), &file)) return "<none>";
  return file.GetFullPath();
}

TEST_F(VisualDesc, TagsChooseTheBestFittingFile) {
  struct Case {
    const char* visuals;
    const char* tags;
    const char* file;
  };
  const char* kFour =
      "[ { .class [ male desert ] .file \"md.bin\" } { .class [ male snow ] .file \"ms.bin\" }"
      "  { .class [ female ] .file \"f.bin\" } { .class [ default ] .file \"d.bin\" } ]";
  // Dictionary form: plain entries are tagged with their key and "default", nested ones with both keys.
  const char* kPlain = "{ .male \"m.bin\" .female \"f.bin\" }";
  const char* kNested = "{ .desert { .male \"dm.bin\" .female \"df.bin\" } .snow \"s.bin\" }";
  const Case cases[] = {
      {kFour, "male snow", "ms.bin"},
      {kFour, "female", "f.bin"},
      {kFour, "desert", "md.bin"},
      // Two candidates equally close: the default tags decide.
      {kFour, "male jungle", "d.bin"},
      {kFour, "", "d.bin"},
      {kPlain, "male", "m.bin"},
      {kPlain, "FEMALE", "f.bin"},
      // A tie asked again with the default tags ties once more: the first tied candidate answers.
      {kPlain, "jungle", "m.bin"},
      {kPlain, "", "m.bin"},
      {kNested, "desert female", "df.bin"},
      {kNested, "snow", "s.bin"},
      {"\"only.bin\"", "anything at all", "only.bin"},
      {"{ .male \"one.bin\" }", "female", "one.bin"},
      {"[ { .class [ default ] .file \"d.bin\" } { .class [ female ] .file \"f.bin\" } ]", "female", "f.bin"},
      {"[ { .class [ default ] .file \"d.bin\" } { .class [ female ] .file \"f.bin\" } ]", "male", "d.bin"},
      {"{ }", "male", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.visuals) + " / " + c.tags);
    TextRes doc(c.visuals);
    ASSERT_TRUE(doc.ok);
    CVisualDesc visuals;
    ASSERT_TRUE(visuals.Load(doc.root()));
    EXPECT_EQ(Found(visuals, c.tags), c.file);
  }
}

TEST_F(VisualDesc, ArraysNeedOneLoneDefaultAndFilesStayInside) {
  const char* refused[] = {
      "[ ]",
      "[ { .class [ default male ] .file \"a.bin\" } ]",
      "[ { .class [ default ] .file \"a.bin\" } { .class [ default ] .file \"b.bin\" } ]",
      "[ { .class [ male ] .file \"a.bin\" } ]",
      "[ { .file \"a.bin\" } ]",
      "[ { .class [ default ] .file \"a.bin\" } 5 ]",
      "[ { .class [ default ] .file \"../a.bin\" } ]",
      "{ .male \"/abs/a.bin\" }",
      "{ .male 5 }",
  };
  for (const char* text : refused) {
    TextRes doc(text);
    ASSERT_TRUE(doc.ok) << text;
    CVisualDesc visuals;
    EXPECT_FALSE(visuals.Load(doc.root())) << text;
  }
  CVisualDesc visuals;
  EXPECT_FALSE(visuals.Load(resLock()));
  // Elements without a class are not counted, and one without a file has an empty one.
  TextRes ok("[ { .file \"x.bin\" } { .class [ default ] } { .class male .file \"m.bin\" } ]");
  ASSERT_TRUE(visuals.Load(ok.root()));
  EXPECT_EQ(visuals.GetItemCount(), 3u);
  resFileId file;
  ASSERT_TRUE(visuals.FindDefaultVisual(&file));
  EXPECT_TRUE(file.IsEmpty());
}

TEST_F(VisualDesc, CopiesAndSavesKeepTheItems) {
  TextRes doc("[ { .class [ default ] .file @\"data/d.bin\" } { .class [ female desert ] .file @\"data/f.bin\" } ]");
  CVisualDesc visuals;
  ASSERT_TRUE(visuals.Load(doc.root()));
  CVisualDesc copy(visuals);
  CVisualDesc assigned;
  ASSERT_TRUE(assigned.Assign(visuals));
  for (const CVisualDesc* v : {&copy, &assigned}) EXPECT_EQ(Found(*v, "female"), "data/f.bin");

  res::CRes saved;
  ASSERT_TRUE(SavedResource(visuals, res::TYPE_ARRAY, saved));
  CVisualDesc back;
  ASSERT_TRUE(back.Load(resLock(&saved)));
  EXPECT_EQ(back.GetItemCount(), 2u);
  EXPECT_EQ(Found(back, "desert"), "data/f.bin");
  EXPECT_EQ(Found(back, "snow"), "data/d.bin");
  res::CEditResRef none;
  EXPECT_FALSE(visuals.Save(none));
}

// Every form that loads is saved in a form that loads back, answering every question the same.
TEST_F(VisualDesc, EveryFormSavesToOneThatReadsBackTheSame) {
  const char* forms[] = {
      "{ .male @\"data/m.bin\" .female @\"data/f.bin\" }",
      ("{ .desert { .male @\"data/dm.bin\" .female @\"data/df.bin\" } .snow @\"data/s.bin\""
       "  .jungle { .jungle @\"data/j.bin\" } .default @\"data/d.bin\" }"),
      "{ .male @\"data/m.bin\" }",
      "{ .desert { .default @\"data/dd.bin\" .male @\"data/dm.bin\" } .male @\"data/m.bin\" }",
      "{ }",
      "@\"data/only.bin\"",
      "[ { .class [ female desert ] .file @\"data/fd.bin\" } { .class [ default ] .file @\"data/d.bin\" } ]",
  };
  const char* questions[] = {"", "male", "female", "desert", "desert female", "snow", "jungle", "male snow", "default"};
  for (const char* text : forms) {
    SCOPED_TRACE(text);
    TextRes doc(text);
    ASSERT_TRUE(doc.ok);
    CVisualDesc visuals;
    ASSERT_TRUE(visuals.Load(doc.root()));
    res::CRes saved;
    ASSERT_TRUE(SavedResource(visuals, res::TYPE_ARRAY, saved));
    CVisualDesc back;
    ASSERT_TRUE(back.Load(resLock(&saved)));
    EXPECT_EQ(back.GetItemCount(), visuals.GetItemCount());
    for (const char* tags : questions) EXPECT_EQ(Found(back, tags), Found(visuals, tags)) << tags;
  }
}

TEST_F(VisualDesc, AddedVisualsFollowTheOwnersTags) {
  TextRes doc("{ .on_item { .pistol { .male \"pm.bin\" .female \"pf.bin\" } }"
              "  .on_equip { .hat \"hat.bin\" .visor [ { .class [ default ] .file \"v.bin\" } ] } }");
  CAddVisualsDesc added;
  ASSERT_TRUE(added.Load(doc.root()));
  EXPECT_EQ(added.GetCount(0), 1u);
  EXPECT_EQ(added.GetCount(1), 2u);
  EXPECT_EQ(added.GetCount(5), 2u);
  EXPECT_STREQ(added.GetName(0, 0), "pistol");
  EXPECT_EQ(added.GetName(5, 0), nullptr);
  EXPECT_EQ(added.GetName(0, 1), nullptr);
  EXPECT_EQ(added.GetVisualFile(2, 0), nullptr);
  EXPECT_STREQ(added.GetVisualFile(0, 0), "pm.bin");
  added.AddTag(CTagList::TTag("female"));
  added.AddTag(CTagList::TTag("female"));
  EXPECT_EQ(added.GetTags()->GetCount(), 1u);
  EXPECT_STREQ(added.GetVisualFile(0, 0), "pf.bin");
  CAddVisualsDesc copy(added);
  EXPECT_STREQ(copy.GetVisualFile(0, 0), "pf.bin");

  for (const char* text : {"[ ]", "{ .on_item { .bad [ ] } }", "{ .on_equip { .a \"a.bin\" .b [ ] } }", "{ .on_item 5 }"}) {
    TextRes bad(text);
    CAddVisualsDesc refused;
    EXPECT_FALSE(refused.Load(bad.root())) << text;
  }
  std::string many;
  for (int i = 0; i < 3000; ++i) many += " .item" + std::to_string(i) + " \"i" + std::to_string(i) + ".bin\"";
  TextRes large("{ .on_equip {" + many + " } }");
  CAddVisualsDesc lots;
  ASSERT_TRUE(lots.Load(large.root()));
  EXPECT_EQ(lots.GetCount(1), 3000u);
  CAddVisualsDesc lotsCopy(lots);
  EXPECT_EQ(lotsCopy.GetCount(1), 3000u);
  TextRes empty("{ .on_item { } }");
  EXPECT_TRUE(CAddVisualsDesc().Load(empty.root()));
}

TEST_F(VisualDesc, ShaderParametersMapNamesToFiles) {
  TextRes doc("{ .diffuse @\"data/tex/a.png\" .gloss 5 .normal @\"data/tex/n.png\" }");
  CShaderParamsDesc params;
  ASSERT_TRUE(params.Load(doc.root()));
  EXPECT_EQ(params.GetCount(), 2u);
  EXPECT_STREQ(params.GetValue(CShaderParamsDesc::TName("DIFFUSE")).c_str(), "data/tex/a.png");
  EXPECT_TRUE(params.GetValue(CShaderParamsDesc::TName("gloss")).IsEmpty());
  EXPECT_EQ(params.GetName(2), nullptr);

  TextRes over("{ .normal @\"data/tex/n2.png\" .rim @\"data/tex/r.png\" }");
  CShaderParamsDesc top;
  ASSERT_TRUE(top.Load(over.root()));
  params.Merge(top);
  EXPECT_EQ(params.GetCount(), 3u);
  EXPECT_STREQ(params.GetValue(CShaderParamsDesc::TName("normal")).c_str(), "data/tex/n2.png");

  res::CRes saved;
  ASSERT_TRUE(SavedResource(params, res::TYPE_DICT, saved));
  CShaderParamsDesc back;
  ASSERT_TRUE(back.Load(resLock(&saved)));
  EXPECT_EQ(back.GetCount(), 3u);
  EXPECT_STREQ(back.GetValue(CShaderParamsDesc::TName("rim")).c_str(), "data/tex/r.png");

  TextRes outside("{ .diffuse @\"../../tex/a.png\" }");
  EXPECT_FALSE(CShaderParamsDesc().Load(outside.root()));
  TextRes array("[ 1 ]");
  EXPECT_FALSE(CShaderParamsDesc().Load(array.root()));
}

TEST_F(VisualDesc, DescriptionsPickTheirVisualByGender) {
  ASSERT_TRUE(LoadEntities("v.txt",
                           "{ .entities { .fighter { .type player .visuals { .male @\"data/m.bin\" .female @\"data/f.bin\" }"
                           "  .add_visuals { .on_equip { .cap { .male @\"data/cm.bin\" .female @\"data/cf.bin\" } } } } } }"));
  const game::CEntityDesc* raw = Library()->FindRawDesc("fighter", nullptr);
  ASSERT_NE(raw, nullptr);
  game::CEntityDesc resolved;
  ASSERT_TRUE(game::CEntityDesc::Resolve(raw, &resolved, -1, 1, 0));
  EXPECT_STREQ(resolved.GetVisualFile(nullptr), "data/f.bin");
  const CTagList male = TagsOf("male");
  EXPECT_STREQ(resolved.GetVisualFile(&male), "data/m.bin");
  // Resolving copies the added visuals after the gender is set; the owner's tags reach them as added.
  EXPECT_STREQ(resolved.GetComponent<CAddVisualsDesc>()->GetVisualFile(1, 0), "data/cm.bin");
  resolved.AddVisualTag(game::CEntityDesc::TName("female"));
  EXPECT_STREQ(resolved.GetComponent<CAddVisualsDesc>()->GetVisualFile(1, 0), "data/cf.bin");
  game::CEntityDesc bare;
  EXPECT_EQ(bare.GetVisualFile(nullptr), nullptr);
}

}  // namespace
}  // namespace qoz::test
