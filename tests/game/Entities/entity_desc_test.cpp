#include <gtest/gtest.h>

#include "EntitiesFixture.h"
#include "Entities/CActionsDesc.h"
#include "Entities/CAnimDesc.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/CVisualDesc.h"
#include "Shop/CShopInventory.h"
#include "Entities/EntityTypes.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::test {
namespace {

using game::CEntityDesc;
using game::CWeaponDesc;
using TName = CEntityDesc::TName;

class EntityDesc : public EntitiesTest {
 protected:
  // A resolved copy of a read description.
  CEntityDesc* Resolved(const char* name, bool* ok = nullptr) {
    mResolved = std::make_unique<CEntityDesc>();
    const bool done = CEntityDesc::Resolve(Library()->FindRawDesc(name, nullptr), mResolved.get(), -1, -1, 0);
    if (ok) *ok = done;
    return mResolved.get();
  }
  std::unique_ptr<CEntityDesc> mResolved;
};

TEST_F(EntityDesc, KeysAreReadAndRefusalsRefuseTheFile) {
  ASSERT_TRUE(LoadTemplates("st.txt", "{ .templates { .soldier { .life [ 100 ] .speed [ 4 ] } } }"));
  ASSERT_TRUE(LoadEntities("e.txt",
                           "{ .entities { .n { .type Weapon .group guns .tags [ x x y ] .items [ a \"\" b a ]"
                           "  .stat_templates [ soldier ] .stats { .life [ 150 ] } .serializable_stats [ life xp ]"
                           "  .shadow @\"data/fx/shadow.png\" .icon \"data/ui/n.png\" .awards @\"data/qzb/aw.bin\""
                           "  .weapon_desc { .shoot_type cone } .visuals [ { .class [ default ] .file @\"data/n.bin\" } ] .actions { }"
                           "  .animation { } } } }"));
  const CEntityDesc* d = Library()->FindRawDesc("n", nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mType, game::ENTITY_TYPE_WEAPON);
  EXPECT_STREQ(d->mGroup, "guns");
  EXPECT_EQ(Tags(d), "n x y");
  CEntityDesc::TItemsMap items;
  ASSERT_TRUE(d->GetItems(&items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.begin()->second.size(), 2u);
  EXPECT_EQ(d->GetStatTemplates().size(), 1u);
  EXPECT_STREQ(d->GetShadowFile(), "data/fx/shadow.png");
  EXPECT_STREQ(d->GetIconFile(), "data/ui/n.png");
  EXPECT_STREQ(d->GetAwardsFile(), "data/qzb/aw.bin");
  EXPECT_EQ(d->GetSerializableStats(nullptr), 2u);
  EXPECT_NE(d->GetComponent<CWeaponDesc>(), nullptr);
  EXPECT_NE(d->GetComponent<game::CVisualDesc>(), nullptr);
  EXPECT_NE(d->GetComponent<game::CActionsDesc>(), nullptr);
  EXPECT_EQ(d->GetAnimDesc(-1), d->GetComponent<game::CAnimDesc>());

  // Resolution: the template applies as a modifier (its 100 a bonus), then the description's own
  // base is set under it.
  const CEntityDesc* r = Resolved("n");
  EXPECT_FLOAT_EQ(r->GetStats().GetStat(game::STAT_LIFE, 0), 250.0f);
  EXPECT_FLOAT_EQ(r->GetStats().GetStat(game::STAT_SPEED, 0), 4.0f);

  struct Case {
    const char* body;
  };
  const Case refused[] = {
      {"{ .type wizard }"},
      {"{ .stat_templates soldier }"},
      {"{ .stat_templates [ soldier nobody ] }"},
      {"{ .template missing }"},
      {"{ .weapon_desc { .shoot_type laser } }"},
      {"{ .weapon_desc { .actions { } } }"},
      {"{ .shadow \"/etc/shadow\" }"},
      {"{ .icon @\"../secret.png\" }"},
      {"{ .awards \"data/../../up.bin\" }"},
      {"{ .visuals [ ] }"},
      {"{ .actions { .wizard [ a ] } }"},
      {"{ .animation { .torso { .set t } } }"},
      {"{ .shader_params { .diffuse @\"/etc/passwd\" } }"},
      {"{ .add_visuals { .on_equip { .hat [ { .class [ hat ] .file h } ] } } }"},
      {"[ 1 2 ]"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.body);
    Library()->Clear();
    EXPECT_FALSE(LoadEntities("bad.txt", std::string("{ .entities { .fine { .type dummy } .bad ") + c.body + " } }"));
  }
  Library()->Clear();
  EXPECT_TRUE(LoadEntities("empty_templates.txt", "{ .entities { .e { .stat_templates [ ] } } }"));
}

TEST_F(EntityDesc, EffectsAndTheirResolution) {
  ASSERT_TRUE(LoadEntities("fx.txt",
                           "{ .entities {"
                           "  .base { .effects { .on_damaged { .sparks [ robot ] .blood [ any ] } .on_dead [ a b ] } }"
                           "  .child { .template base .effects { .on_created [ born 3 \"\" ] .on_dead [ [ x \"\" y ] 7 [ z ] ] } }"
                           "  .robot { .type enemy } } }"));
  const CEntityDesc* child = Library()->FindRawDesc("child", nullptr);
  const TName* first = nullptr;
  ASSERT_EQ(child->GetOnDeadEffects(&first), 3u);
  // (Interned names keep the first spelling made anywhere in the program, and the GUI linked in for
  // the debug drawer module makes "X" at start-up.)
  EXPECT_STRCASEEQ(first[0].c_str(), "x");
  EXPECT_STREQ(first[2].c_str(), "z");
  ASSERT_EQ(child->GetOnCreatedEffects(&first), 1u);
  EXPECT_STREQ(first[0].c_str(), "born");
  EXPECT_EQ(Library()->FindRawDesc("base", nullptr)->GetOnDeadEffects(nullptr), 0u);  // a flat array

  // The first level of the chain that defines effects gives them all.
  const CEntityDesc* r = Resolved("child");
  EXPECT_EQ(r->GetOnCreatedEffects(nullptr), 0u);
  dtl::vector<TName> names;
  ASSERT_TRUE(r->GetOnDamagedEffects(Library()->FindRawDesc("robot", nullptr), &names));
  EXPECT_EQ(names.size(), 2u);
  names.clear();
  EXPECT_TRUE(r->GetOnDamagedEffects(r, &names));  // only "any" matches
  EXPECT_EQ(names.size(), 1u);

  CEntityDesc copy(*Library()->FindRawDesc("child", nullptr));
  EXPECT_EQ(copy.mEffects, nullptr);
  EXPECT_STREQ(copy.mName, "child");
  EXPECT_EQ(copy.GetStats().GetName()[0], '\0');
}

TEST_F(EntityDesc, ResolutionThroughTheTemplateChain) {
  ASSERT_TRUE(LoadEntities("chain.txt",
                           "{ .entities {"
                           "  .root { .type enemy .group g .items [ knife ] .stats { .life [ 10 ] .speed [ 2 ] } }"
                           "  .mid { .template root .items [ rifle ] .stats { .life [ add 5 ] } }"
                           "  .leaf { .template mid .tags [ extra ] }"
                           "  .gun { .type weapon .weapon_desc { .reload_type clip } }"
                           "  .gun2 { .template gun .weapon_desc { .shoot_type bullet } }"
                           "  .deep0 { } } }"));
  const CEntityDesc* r = Resolved("leaf");
  EXPECT_STREQ(r->mName, "leaf");
  EXPECT_EQ(r->mType, game::ENTITY_TYPE_ENEMY);
  EXPECT_STREQ(r->mGroup, "g");
  EXPECT_EQ(Tags(r), "root mid leaf extra");
  CEntityDesc::TItemsMap items;
  ASSERT_TRUE(r->GetItems(&items));
  ASSERT_EQ(items.begin()->second.size(), 1u);
  EXPECT_STREQ(items.begin()->second[0].c_str(), "rifle");
  EXPECT_FLOAT_EQ(r->GetStats().GetStat(game::STAT_LIFE, 0), 15.0f);
  EXPECT_FLOAT_EQ(r->GetStats().GetStat(game::STAT_SPEED, 0), 2.0f);

  // An outer weapon description must have a shot type; the template's reload type survives a
  // derived one that sets none.
  bool ok = true;
  Resolved("gun", &ok);
  EXPECT_FALSE(ok);
  r = Resolved("gun2", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(r->GetComponent<CWeaponDesc>()->GetReloadType(), game::RELOAD_CLIP);
  EXPECT_EQ(r->GetComponent<CWeaponDesc>()->mShootType, game::SHOOT_BULLET);

  // Gender and owner type come with the outer call.
  CEntityDesc gendered;
  ASSERT_TRUE(CEntityDesc::Resolve(Library()->FindRawDesc("leaf", nullptr), &gendered, game::ENTITY_TYPE_PLAYER, 1, 0));
  EXPECT_EQ(gendered.mOwnerType, game::ENTITY_TYPE_PLAYER);
  EXPECT_TRUE(gendered.GetVisualTags().Contains(TName("female")));
  EXPECT_FALSE(CEntityDesc::Resolve(Library()->FindRawDesc("leaf", nullptr), nullptr, -1, -1, 0));
}

TEST_F(EntityDesc, SavedDescriptionsReadBack) {
  ASSERT_TRUE(LoadEntities("save.txt",
                           "{ .entities { .base { .type dummy } .thing { .template base .type trigger .group props"
                           "  .tags [ shiny ] .items [ key ] .stats { .life [ 3 ] } .visuals [ { .class [ default ] .file @\"data/a.bin\" } ]"
                           "  .animated_objects [ { .object @\"data/o1.bin\" .animation @\"data/a1.bin\" }"
                           "                      { .object @\"data/o2.bin\" .animation @\"data/a2.bin\" } ] } } }"));
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(Library()->FindRawDesc("thing", nullptr)->Save(root));
  res::CRes saved;
  ASSERT_TRUE(res::EditRes::ToRes(tree, saved));
  const resLock dict = resLock(&saved).DictFind("thing");
  ASSERT_EQ(dict.GetType(), u32(res::TYPE_DICT));
  EXPECT_EQ(dict.DictFind("visuals").GetType(), u32(res::TYPE_ARRAY));
  // Names compare without case and are spelt as first interned (the graphics module interns "Base").
  EXPECT_STRCASEEQ(dict.DictFind("template").AsString(""), "base");

  CEntityDesc back;
  ASSERT_TRUE(back.Load("thing", dict));
  EXPECT_EQ(back.mType, game::ENTITY_TYPE_TRIGGER);
  EXPECT_STREQ(back.mGroup, "props");
  ASSERT_EQ(back.GetNumAnimatedObjects(), 2u);
  EXPECT_STREQ(back.GetAnimatedObjectFile(1), "data/o2.bin");
  EXPECT_STREQ(back.GetAnimatedObjectAnimation(0), "data/a1.bin");
  EXPECT_FLOAT_EQ(back.GetStats().GetStat(game::STAT_LIFE, 0), 3.0f);
  EXPECT_EQ(Tags(&back), "thing shiny");
  // The items come back in their slot: a save writes them by slot, as a dictionary.
  CEntityDesc::TItemsMap items;
  ASSERT_TRUE(back.GetItems(&items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.begin()->first, TName("default"));
  ASSERT_EQ(items.begin()->second.size(), 1u);
  EXPECT_STREQ(items.begin()->second[0].c_str(), "key");
}

TEST_F(EntityDesc, ItemsByListOrBySlot) {
  ASSERT_TRUE(LoadEntities("slots.txt",
                           "{ .entities { .listed { .type player .items [ a b ] }"
                           "  .slotted { .type player .items { .weapon [ rifle shotgun ] .gadget [ flare ] .odd 3 } } } }"));
  CEntityDesc::TItemsMap items;
  ASSERT_TRUE(Library()->FindRawDesc("listed", nullptr)->GetItems(&items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.begin()->first, TName("default"));
  items.clear();
  ASSERT_TRUE(Library()->FindRawDesc("slotted", nullptr)->GetItems(&items));
  // A slot whose value is no list names nothing.
  ASSERT_EQ(items.size(), 2u);
  const auto* weapons = items.get(TName("weapon"));
  ASSERT_NE(weapons, nullptr);
  ASSERT_EQ(weapons->size(), 2u);
  EXPECT_STREQ((*weapons)[1].c_str(), "shotgun");
  ASSERT_NE(items.get(TName("gadget")), nullptr);
}

}  // namespace
}  // namespace qoz::test
