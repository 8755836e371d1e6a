// The server's remote form of values: objects under per-session handles (never their address),
// bound properties with their raw buffers, handlers announced once per (Id, Name), raw pointers,
// vectors read back as bound properties, and the nesting limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qot/debug/CServerRemoteForm.h"
#include "DebugNetTest.h"

namespace {
using namespace qoz;
using namespace qoz::qot::dbg;
using qot::HashStringNS;

struct TThing {
  int value = 0;
  void OnEvent(CPropTable&) {}
  void OnOther(CPropTable&) {}
};

CPropTable Table() {
  CPropTable table;
  table.CreateBody();
  return table;
}

const CPropTable* Aux(const CPropTable& table, const char* name) {
  const CPropTable* form = table.FindValue<CPropTable>(HashStringNS(name));
  return form ? form->FindValue<CPropTable>(HashStringNS("ParamsAux")) : nullptr;
}

using DebugRemoteFormTest = test::DebugNetTest;

TEST_F(DebugRemoteFormTest, ObjectsTravelUnderSessionHandlesAndOnlySentOnesComeBack) {
  CServerRemoteForm form;
  TThing a, b;
  CPropTable table = Table();
  table.Add<qotBindedObj>(HashStringNS("A"), qotBindedObj::Make(&a));
  table.Add<qotBindedObj>(HashStringNS("B"), qotBindedObj::Make(&b));
  table.Add<qotBindedObj>(HashStringNS("Again"), qotBindedObj::Make(&a));
  table.Add<qotBindedObj>(HashStringNS("None"), qotBindedObj());
  table.Add<int>(HashStringNS("Plain"), 7);
  ASSERT_TRUE(form.Write(table, HashStringNS("x")));
  const u32 type = dtl::TypeId<TThing>::Id();
  const struct {
    const char* name;
    int handle;
    u32 type;
  } expected[] = {{"A", 1, type}, {"B", 2, type}, {"Again", 1, type}, {"None", 0, 0}};
  for (const auto& e : expected) {
    const CPropTable* aux = Aux(table, e.name);
    ASSERT_NE(aux, nullptr) << e.name;
    EXPECT_EQ(*aux->FindValue<HashStringNS>(HashStringNS("mytype")), HashStringNS("qotBindedObj"));
    EXPECT_EQ(*aux->FindValue<int>(HashStringNS("ObjPtr")), e.handle) << e.name;
    EXPECT_EQ(*aux->FindValue<unsigned int>(HashStringNS("ObjType")), e.type) << e.name;
  }
  EXPECT_EQ(table.GetName(4), HashStringNS("Plain"));
  EXPECT_EQ(form.GetSentCount(), 2u);

  // Back: known handles become the objects; 0, an unknown handle or another type stay tables.
  const auto remote = [&](int handle, u32 t) {
    CPropTable aux = Table();
    aux.Add<HashStringNS>(HashStringNS("mytype"), HashStringNS("qotBindedObj"));
    aux.Add<int>(HashStringNS("ObjPtr"), handle);
    aux.Add<unsigned int>(HashStringNS("ObjType"), t);
    CPropTable wrap = Table();
    wrap.Add<CPropTable>(HashStringNS("ParamsAux"), aux);
    return wrap;
  };
  CPropTable in = Table();
  in.Add<CPropTable>(HashStringNS("B"), remote(2, type));
  in.Add<CPropTable>(HashStringNS("Zero"), remote(0, type));
  in.Add<CPropTable>(HashStringNS("Unknown"), remote(3, type));
  in.Add<CPropTable>(HashStringNS("OtherType"), remote(1, type + 1));
  in.Add<CPropTable>(HashStringNS("Address"), remote(int(reinterpret_cast<uintptr_t>(&a)), type));
  ASSERT_TRUE(form.Read(in));
  ASSERT_TRUE(in.IsType<qotBindedObj>(0));
  EXPECT_EQ(in.GetValue<qotBindedObj>(0)->GetConstObject(), &b);
  for (u32 i = 1; i < 5; ++i) EXPECT_TRUE(in.IsType<CPropTable>(i)) << i;

  // A deleted object is not found again, and its handle is never given to another.
  form.ForgetAddress(&b);
  CPropTable again = Table();
  again.Add<CPropTable>(HashStringNS("B"), remote(2, type));
  ASSERT_TRUE(form.Read(again));
  EXPECT_TRUE(again.IsType<CPropTable>(0));
  EXPECT_EQ(form.Remember(qotBindedObj::Make(&b)), 3);
}

TEST_F(DebugRemoteFormTest, BoundPropertiesCarryTheirWholeBufferAndPointersNever) {
  CServerRemoteForm form;
  const u8 buffer[7] = {1, 2, 3, 4, 5, 6, 7};
  const struct {
    int size;
    bool bytes;
  } cases[] = {{5, true}, {7, true}, {0, false}};
  for (const auto& c : cases) {
    CPropTable inner = Table();
    inner.Add<const void*>(HashStringNS("Value"), buffer);
    inner.Add<int>(HashStringNS("BufferSize"), c.size);
    CPropTable table = Table();
    table.Add<qotBindedProperty>(HashStringNS("Buffer"), qotBindedProperty(inner));
    ASSERT_TRUE(form.Write(table, HashStringNS()));
    const CPropTable* wrapped = table.FindValue<CPropTable>(HashStringNS("Buffer"));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(*Aux(table, "Buffer")->FindValue<HashStringNS>(HashStringNS("mytype")), HashStringNS("qotBindedProperty"));
    const CPropTable* params = wrapped->FindValue<CPropTable>(HashStringNS("params"));
    ASSERT_NE(params, nullptr);
    if (c.bytes) {
      const dtl::vector<u8>* bytes = params->FindValue<dtl::vector<u8>>(HashStringNS("Value"));
      ASSERT_NE(bytes, nullptr) << c.size;
      ASSERT_EQ(bytes->size(), u32(c.size));
      for (int i = 0; i < c.size; ++i) EXPECT_EQ((*bytes)[u32(i)], buffer[i]);
    } else {
      EXPECT_EQ(*params->FindValue<HashStringNS>(HashStringNS("Value")), HashStringNS("Valor no soportado"));
    }
    // The caller's property keeps its pointer.
    EXPECT_NE(inner.FindValue<const void*>(HashStringNS("Value")), nullptr);
  }
  CPropTable pointers = Table();
  pointers.Add<const void*>(HashStringNS("ParentAttachImp"), nullptr);
  pointers.Add<const void*>(HashStringNS("Other"), nullptr);
  ASSERT_TRUE(form.Write(pointers, HashStringNS()));
  EXPECT_TRUE(pointers.IsType<const void*>(0));
  EXPECT_EQ(*pointers.FindValue<HashStringNS>(HashStringNS("Other")), HashStringNS("Valor no soportado"));
}

TEST_F(DebugRemoteFormTest, AHandlerIsAnnouncedOncePerIdAndName) {
  CServerRemoteForm form;
  TThing thing;
  CPropTable table = Table();
  table.Add<TExposerEventHandler>(HashStringNS("OnClick"), TExposerEventHandler(&thing, &TThing::OnEvent));
  CPropTable second = table.Clone();
  CPropTable other = Table();
  other.Add<TExposerEventHandler>(HashStringNS("OnClick"), TExposerEventHandler(&thing, &TThing::OnOther));
  ASSERT_TRUE(form.Write(table, HashStringNS("panel")));
  ASSERT_TRUE(form.Write(other, HashStringNS("panel")));
  EXPECT_EQ(form.GetExposerHandlers().size(), 1u);
  ASSERT_TRUE(form.Write(second, HashStringNS("menu")));
  EXPECT_EQ(form.GetExposerHandlers().size(), 2u);
  const TExposerEventHandler* first =
      CServerRemoteForm::FindHandler(form.GetExposerHandlers(), HashStringNS("panel"), HashStringNS("OnClick"));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(*first == TExposerEventHandler(&thing, &TThing::OnEvent));
  const CPropTable* aux = Aux(table, "OnClick");
  ASSERT_NE(aux, nullptr);
  EXPECT_EQ(*aux->FindValue<HashStringNS>(HashStringNS("mytype")), HashStringNS("TExposerEventHandler"));
  EXPECT_EQ(*aux->FindValue<HashStringNS>(HashStringNS("Id")), HashStringNS("panel"));
}

// A long session: every lookup is keyed, so 100,000 objects and handlers stay quick and exact.
TEST_F(DebugRemoteFormTest, ALongSessionRemembersAndFindsEveryObjectAndHandler) {
  constexpr u32 kCount = 100000;
  CServerRemoteForm form;
  std::vector<TThing> things(kCount);
  const u32 type = dtl::TypeId<TThing>::Id();
  for (u32 i = 0; i < kCount; ++i) ASSERT_EQ(form.Remember(qotBindedObj::Make(&things[i])), s32(i + 1));
  for (u32 i = 0; i < kCount; ++i) {
    ASSERT_EQ(form.GetHandle(qotBindedObj::Make(&things[i])), s32(i + 1));
    ASSERT_EQ(form.Find(s32(i + 1), type).GetConstObject(), &things[i]);
  }
  for (u32 i = 0; i < kCount; i += 2) form.ForgetAddress(&things[i]);
  EXPECT_EQ(form.GetSentCount(), kCount / 2);
  EXPECT_FALSE(form.Find(1, type).IsValid());
  EXPECT_EQ(form.Find(2, type).GetConstObject(), &things[1]);
  EXPECT_EQ(form.Remember(qotBindedObj::Make(&things[0])), s32(kCount + 1));

  // Handlers under "a<i>" and "a<i>::b"; forgetting "A7" (any case) takes both of its own only.
  char id[32];
  for (u32 i = 0; i < kCount / 2; ++i) {
    CPropTable table = Table();
    table.Add<TExposerEventHandler>(HashStringNS("OnClick"), TExposerEventHandler(&things[i], &TThing::OnEvent));
    std::snprintf(id, sizeof id, i % 2 ? "a%u::b" : "a%u", i / 2);
    ASSERT_TRUE(form.Write(table, HashStringNS(id)));
  }
  EXPECT_EQ(form.GetExposerHandlers().size(), kCount / 2);
  form.ForgetHandlers(HashStringNS("A7"));
  EXPECT_EQ(form.GetExposerHandlers().size(), kCount / 2 - 2);
  EXPECT_EQ(CServerRemoteForm::FindHandler(form.GetExposerHandlers(), HashStringNS("a7::b"), HashStringNS("OnClick")),
            nullptr);
  const TExposerEventHandler* kept =
      CServerRemoteForm::FindHandler(form.GetExposerHandlers(), HashStringNS("a70"), HashStringNS("OnClick"));
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(*kept == TExposerEventHandler(&things[140], &TThing::OnEvent));
  form.ForgetHandlersOf(&things[141]);
  EXPECT_EQ(CServerRemoteForm::FindHandler(form.GetExposerHandlers(), HashStringNS("a70::b"), HashStringNS("OnClick")),
            nullptr);
  EXPECT_NE(CServerRemoteForm::FindHandler(form.GetExposerHandlers(), HashStringNS("a70"), HashStringNS("OnClick")),
            nullptr);
}

TEST_F(DebugRemoteFormTest, VectorsOfTablesComeBackAsBoundPropertiesAndDepthIsBounded) {
  CServerRemoteForm form;
  CPropTable element = Table();
  CPropTable params = Table();
  params.Add<int>(HashStringNS("Value"), 4);
  CPropTable withParams = Table();
  withParams.Add<CPropTable>(HashStringNS("Params"), params);
  dtl::vector<CPropTable> list;
  list.push_back(element);
  list.push_back(withParams);
  CPropTable table = Table();
  table.Add<dtl::vector<CPropTable>>(HashStringNS("Items"), list);
  ASSERT_TRUE(form.Read(table));
  const dtl::vector<qotBindedProperty>* items = table.FindValue<dtl::vector<qotBindedProperty>>(HashStringNS("Items"));
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].GetTable().Size(), 0u);
  EXPECT_EQ(*(*items)[1].GetTable().FindValue<int>(HashStringNS("Value")), 4);

  for (const u32 depth : {CServerRemoteForm::kMaxDepth, CServerRemoteForm::kMaxDepth + 1}) {
    CPropTable root = Table();
    CPropTable* at = &root;
    CPropTable levels[64];
    for (u32 i = 1; i < depth; ++i) {
      levels[i] = Table();
      at->Add<CPropTable>(HashStringNS("Down"), levels[i]);
      at = &levels[i];
    }
    EXPECT_EQ(form.Write(root, HashStringNS()), depth <= CServerRemoteForm::kMaxDepth) << depth;
    EXPECT_EQ(form.Read(root), depth <= CServerRemoteForm::kMaxDepth) << depth;
  }
}

}  // namespace
