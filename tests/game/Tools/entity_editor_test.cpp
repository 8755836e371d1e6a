// The entity editor's window on the game's own arena, driven as the remote desktop tool drives it:
// through the handlers and actions its description and providers publish, with a recording exposer
// answering the dialogs. Also the menu item's bindings (enter, leave, save).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Level/CEntityMgr.h"
#include "ToolsFixture.h"
#include "Tools/EntityEditorGUI.h"
#include "Tools/TEntitiesToolBindings.h"
#include "qot/bindings/DragEvents.h"
#include "qot/bindings/TBindManager.h"
#include "qot/bindings/qotBB.h"
#include "qot/bindings/qotSelection.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;
namespace bp = qot::bindingparams;

CPropTable Table() {
  CPropTable table;
  table.CreateBody();
  return table;
}

// Names are interned without case: the first spelling met anywhere is the one a key reads back as.
std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> Keys(const CPropTable& table) {
  std::vector<std::string> out;
  for (u32 i = 0; i < table.Size(); ++i) out.push_back(Lower(table.GetName(i).c_str()));
  return out;
}

class EntityEditor : public EntitiesToolArena {
 protected:
  void TearDown() override {
    // The recorder keeps the last refreshed table, which must not outlive the runtime.
    mExposer.mLastRefresh = CPropTable();
    EntitiesToolArena::TearDown();
  }
  EntityEditorGUI& GUI() { return Tool()->GetEditorGUI(); }

  // The button as the remote tool presses it: the handler stored in its description.
  void ClickCreateLayer() {
    const qotBB_Attach button = GUI().GetWindow().GetAttach().FindSubAttach(NS("CreateLayerBtn"), false);
    const bp::THandler* handler = button.GetTable().FindValue<bp::THandler>(bp::ValueChangedHandler::Name());
    ASSERT_NE(handler, nullptr);
    CPropTable change = Table();
    change.Add<NS>(bp::AttachId::Name(), NS("CreateLayerBtn"));
    change.Add<bool>(NS("Value"), true);
    (*handler)(change);
  }
  void CreateLayerAnswering(const char* answer) {
    mExposer.mAnswer = true;
    mExposer.mValues.clear();
    if (answer) mExposer.mValues = {{"Value", answer}};
    ClickCreateLayer();
  }
  std::string Proposed() {
    const NS* value = mExposer.mProposed.GetValue<NS>(0);
    return value ? value->c_str() : "";
  }

  // A list's content as the tool fetches it: the properties of its "Value".
  CPropTable List(const qotBB_Attach& list) {
    const qotBindedObj object = list.GetValue<qotBindedObj>(qotBindedObj());
    CPropTable out = Table();
    object.GetProperties(out);
    return out;
  }
  qotBindedObj LayerObject(const char* name) {
    const CPropTable layers = List(GUI().GetLayerList());
    const qotBindedObj* object = layers.FindValue<qotBindedObj>(NS(name));
    return object ? *object : qotBindedObj();
  }
  void SelectLayer(const char* name) {
    qot::GetSelection(NS(EntityEditorGUI::kLayerSelection), false).Select(LayerObject(name));
  }
  CPropTable Sender(const qotBindedObj& object) {
    CPropTable sender = Table();
    sender.Add<qotBindedObj>(bp::Value<qotBindedObj>::Name(), object);
    CPropTable event = Table();
    event.Add<qotBindedProperty>(NS("Sender"), qotBindedProperty(sender));
    return event;
  }
  static void AddData(CPropTable& event, const std::vector<CPropTable>& items) {
    dtl::vector<qotBindedProperty> data;
    for (const CPropTable& item : items) data.push_back(qotBindedProperty(item.Clone()));
    event.Add<dtl::vector<qotBindedProperty>>(NS("Data"), data);
  }
  static CPropTable ArchetypeItem(const char* name) {
    CPropTable item = Table();
    item.Add<NS>(NS(name), NS(name));
    return item;
  }
  static CPropTable EntityItem(Entity* entity) {
    CPropTable item = Table();
    // No owner: the layer holds the entity, and a test's own stranger lives on the stack.
    item.Add<qotBindedObj>(bp::Value<qotBindedObj>::Name(),
                           qotBindedObj(Entity::GetClassType(), nullptr, entity, entity));
    return item;
  }
  GColor<float> ColourIn(const CPropTable& list, const char* entity) {
    const qotBindedProperty* item = list.FindValue<qotBindedProperty>(NS(entity));
    const GColor<float>* colour = item ? item->GetTable().FindValue<GColor<float>>(bp::ForeColor::Name()) : nullptr;
    return colour ? *colour : GColor<float>(-1, -1, -1, -1);
  }
};

TEST_F(EntityEditor, TheWindowStacksThreeListsUnderBoldHeadingsAndShowsWithTheEditor) {
  const qotBB_Attach window = GUI().GetWindow().GetAttach();
  EXPECT_STREQ(window.GetAttachId().c_str(), "TarvockSmash::EntityEditorGUI");
  EXPECT_EQ(window.GetParam<bp::ContainerOrientation>(0), 1);
  EXPECT_EQ(window.GetParam<bp::ContainerSeparatorSize>(9), 0);
  EXPECT_FALSE(window.GetParam<bp::ContainerAllowResizing>(true));
  EXPECT_EQ(window.GetParam<bp::ContainerSeparatorStyle>(0), 2);
  const std::vector<std::pair<std::string, float>> children = {
      {"ArchetypeListHeader", 0.04f}, {"ArchetypeList", 0.28f}, {"mayerListHeader", 0.04f}, {"LayerList", 0.28f},
      {"CreateLayerBtn", 0.04f},      {"EntityListHeader", 0.04f}, {"EntityList", 0.28f}};
  ASSERT_EQ(window.GetSubAttachCount(), children.size());
  for (u32 i = 0; i < children.size(); ++i) {
    const qotBB_Attach child = window.GetSubAttach(i);
    EXPECT_STREQ(child.GetAttachId().c_str(), children[i].first.c_str());
    EXPECT_FLOAT_EQ(child.GetParam<bp::SubAttachSize>(0.0f), children[i].second);
  }
  for (const char* heading : {"ArchetypeListHeader", "mayerListHeader", "EntityListHeader"}) {
    const qotBB_Attach label = window.FindSubAttach(NS(heading), false);
    EXPECT_TRUE(label.GetParam<bp::FontBold>(false)) << heading;
    EXPECT_FLOAT_EQ(label.GetParam<bp::FontSize>(0.0f), 10.0f) << heading;
  }
  EXPECT_STREQ(window.FindSubAttach(NS("ArchetypeListHeader"), false).GetValue<const char*>(""), "Archetypes ");
  EXPECT_STREQ(GUI().GetEntityHeading(), "Entities");
  const qotBB_Attach entities = GUI().GetEntityList();
  EXPECT_TRUE(entities.HasParam<bp::DragDropHandler>());
  EXPECT_FALSE(GUI().GetLayerList().HasParam<bp::NodeDoubleClickHandler>());
  EXPECT_STREQ(GUI().GetLayerList().GetTargetSelection().GetName().c_str(), EntityEditorGUI::kLayerSelection);

  // Shown on the left while the editor is on, taken away when it is left.
  ASSERT_NE(LoadArena(), nullptr);
  mExposer.Clear();
  Tool()->SetEditorMode(true);
  EXPECT_EQ(mExposer.WithoutNotices(), std::vector<std::string>{"Attach TarvockSmash::EntityEditorGUI"});
  EXPECT_STREQ(window.GetParam<bp::Location>(NS()).c_str(), "Left");
  EXPECT_STREQ(window.GetParam<bp::Title>(NS()).c_str(), "Entity Editor");
  mExposer.Clear();
  Tool()->SetEditorMode(false);
  EXPECT_EQ(mExposer.WithoutNotices(), std::vector<std::string>{"Detach TarvockSmash::EntityEditorGUI"});
}

TEST_F(EntityEditor, TheListsShowTheLibraryTheLayersAndTheSelectedLayersEntities) {
  ASSERT_NE(LoadArena(), nullptr);
  const std::vector<std::string> archetypes = Keys(List(GUI().GetArchetypeList()));
  EXPECT_NE(std::find(archetypes.begin(), archetypes.end(), "crate"), archetypes.end());
  EXPECT_EQ(archetypes.size(), CEntityDescLibrary::Get()->GetDescCount());
  EXPECT_EQ(Keys(List(GUI().GetLayerList())), (std::vector<std::string>{"default", "areas"}));
  // No layer selected: "Entities" over an empty list.
  EXPECT_EQ(List(GUI().GetEntityList()).Size(), 0u);
  Tool()->SetEditorMode(true);
  mExposer.Clear();
  SelectLayer("areas");
  EXPECT_STREQ(GUI().GetEntityHeading(), "areas entities");
  EXPECT_EQ(List(GUI().GetEntityList()).Size(), 5u);
  EXPECT_NE(std::find(mExposer.mCalls.begin(), mExposer.mCalls.end(),
                      "RefreshAttach TarvockSmash::EntityEditorGUI::EntityListHeader 0"),
            mExposer.mCalls.end());
  qot::GetSelection(NS(EntityEditorGUI::kLayerSelection), false).Clear();
  EXPECT_STREQ(GUI().GetEntityHeading(), "Entities");
  EXPECT_EQ(List(GUI().GetEntityList()).Size(), 0u);
}

TEST_F(EntityEditor, NewLayersGetAFreeNameAndBadOrTakenNamesAreRefused) {
  ASSERT_NE(LoadArena(), nullptr);
  EntityAPI* layers = Tool()->GetEntityAPI();
  layers->Clear();
  // Cancelled: nothing.
  mExposer.mAnswer = false;
  ClickCreateLayer();
  EXPECT_EQ(layers->GetManagerCount(), 0u);
  CreateLayerAnswering(nullptr);
  EXPECT_EQ(Proposed(), "Layer_1");
  CreateLayerAnswering(nullptr);
  EXPECT_EQ(Proposed(), "Layer_2");
  EXPECT_EQ(Keys(List(GUI().GetLayerList())), (std::vector<std::string>{"layer_1", "layer_2"}));
  // Layer_2 typed in capitals by the user, then Layer_1 beside it: the proposal goes on to _3.
  layers->Clear();
  CreateLayerAnswering("LAYER_2");
  CreateLayerAnswering("Layer_1");
  CreateLayerAnswering(nullptr);
  EXPECT_EQ(Proposed(), "Layer_3");
  EXPECT_TRUE(layers->HasManager(NS("Layer_3")));

  struct Case {
    const char* answer;
    const char* box;
  } cases[] = {
      {"layer_1", "There's already a layer with that name"},
      {"", "Invalid layer name"},
      {"two words", "Invalid layer name"},
      {"a_name_of_thirty_two_characters_", "Invalid layer name"},
  };
  for (const Case& c : cases) {
    mExposer.Clear();
    const u32 before = layers->GetManagerCount();
    CreateLayerAnswering(c.answer);
    EXPECT_EQ(mExposer.Boxes(), std::vector<std::string>{c.box}) << c.answer;
    EXPECT_EQ(layers->GetManagerCount(), before) << c.answer;
  }
  CreateLayerAnswering("a_name_of_thirtyone_characters_");
  EXPECT_TRUE(layers->HasManager(NS("a_name_of_thirtyone_characters_")));

  // The proposal among many layers: the first counter free.
  EXPECT_EQ([] {
    dtl::vector<NS> names;
    for (int i = 1; i <= 500; ++i) names.push_back(NS(("Layer_" + std::to_string(i)).c_str()));
    names.push_back(NS("Layer_0"));
    names.push_back(NS("Layer_0502"));
    NS out;
    MakeUniqueName(out, NS("Layer"), names);
    return std::string(out.c_str());
  }(), "Layer_501");
}

TEST_F(EntityEditor, LayerActionsRemoveOnlyEmptyLayersAndSetTheirEntitiesFlags) {
  ASSERT_NE(LoadArena(), nullptr);
  EntityAPI* layers = Tool()->GetEntityAPI();
  const qotBindedObj areas = LayerObject("areas");
  CPropTable actions = Table();
  areas.GetActions(actions);
  EXPECT_EQ(Keys(actions), (std::vector<std::string>{"remove", "lock all", "unlock all", "show all", "hide all"}));
  CPropTable params = Table();
  mExposer.Clear();
  areas.DoAction(NS("Remove"), params);
  EXPECT_EQ(mExposer.Boxes(), std::vector<std::string>{"Layer must be emptied first."});
  EXPECT_TRUE(layers->HasManager(NS("areas")));

  areas.DoAction(NS("Lock all"), params);
  areas.DoAction(NS("Hide all"), params);
  SelectLayer("areas");
  const CPropTable list = List(GUI().GetEntityList());
  ASSERT_EQ(list.Size(), 5u);
  const std::string first = list.GetName(0).c_str();
  EXPECT_EQ(ColourIn(list, first.c_str()), GColor<float>(1.0f, 0.6f, 0.6f, 1.0f));
  // Toggling "Visible" on the hidden, locked entity: red.
  const qotBindedProperty* item = list.FindValue<qotBindedProperty>(NS(first.c_str()));
  const qotBindedObj entity = *item->GetTable().FindValue<qotBindedObj>(bp::Value<qotBindedObj>::Name());
  CPropTable entityActions = Table();
  entity.GetActions(entityActions);
  EXPECT_EQ(Keys(entityActions), (std::vector<std::string>{"visible", "locked", "remove"}));
  EXPECT_FALSE(*entityActions.GetValue<CPropTable>(0)->FindValue<bool>(bp::Checked::Name()));
  EXPECT_TRUE(*entityActions.GetValue<CPropTable>(1)->FindValue<bool>(bp::Checked::Name()));
  mExposer.Clear();
  entity.DoAction(NS("Visible"), params);
  EXPECT_EQ(ColourIn(List(GUI().GetEntityList()), first.c_str()), GColor<float>(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_FALSE(mExposer.mRefreshed.empty()) << "the entity list is fetched again";
  entity.DoAction(NS("Locked"), params);
  EXPECT_EQ(ColourIn(List(GUI().GetEntityList()), first.c_str()), GColor<float>(0.0f, 0.0f, 0.0f, 1.0f));
  areas.DoAction(NS("Hide all"), params);
  areas.DoAction(NS("Unlock all"), params);
  EXPECT_EQ(ColourIn(List(GUI().GetEntityList()), first.c_str()), GColor<float>(0.0f, 1.0f, 0.0f, 1.0f));

  // An empty layer goes, and with it the selection of it.
  CreateLayerAnswering("spare");
  SelectLayer("spare");
  LayerObject("spare").DoAction(NS("Remove"), params);
  EXPECT_FALSE(layers->HasManager(NS("spare")));
  EXPECT_STREQ(GUI().GetEntityHeading(), "Entities");
  // A layer removed meanwhile is refused, never reached: the remote tool's old object does nothing.
  const dtl::CRefPtr<EntityManager> gone = layers->CreateManager(NS("gone"));
  gone->AddEntity(dtl::CRefPtr<Entity>(cfg::CreateObject<Entity>(0, cfg::TMemoryMonitorInfo(), NS("left_behind"))));
  const qotBindedObj stale(EntityManager::GetClassType(), gone.get(), gone.get(), gone.get());
  layers->RemoveManager(NS("gone"));
  mExposer.Clear();
  stale.DoAction(NS("Remove"), params);
  stale.DoAction(NS("Hide all"), params);
  EXPECT_TRUE(mExposer.Boxes().empty());
  EXPECT_TRUE(gone->GetEntity(0)->IsActive());
}

TEST_F(EntityEditor, EntitiesDraggedOntoAnotherLayerMoveAndOntoTheirOwnStay) {
  ASSERT_NE(LoadArena(), nullptr);
  EntityAPI* layers = Tool()->GetEntityAPI();
  CreateLayerAnswering("Layer_1");
  SelectLayer("areas");
  const dtl::CRefPtr<EntityManager> areas = layers->FindManager(NS("areas"));
  Entity* moved = areas->GetEntity(0).get();
  const qotBindedObj entityList(dtl::TypeId<TEntityList>::Id(), nullptr, &GUI(), &GUI());

  // Onto the layer they are in: no drag case, and a drop marked anyway moves nothing.
  CPropTable same = Sender(entityList);
  same.Add<NS>(NS("TargetName"), NS("AREAS"));
  LayerObject("areas").DoAction(NS("_OnDragEnter"), same);
  EXPECT_EQ(qot::ui::GetDragCase(same), 0);
  qot::ui::SetDragCase(same, 3);
  AddData(same, {EntityItem(moved)});
  LayerObject("areas").DoAction(NS("_OnDragDrop"), same);
  EXPECT_EQ(LayerSize("areas"), 5u);

  // Onto Layer_1: case 3, then moved; an item naming no entity of the selected layer is skipped.
  CPropTable drag = Sender(entityList);
  drag.Add<NS>(NS("TargetName"), NS("Layer_1"));
  LayerObject("Layer_1").DoAction(NS("_OnDragEnter"), drag);
  EXPECT_EQ(qot::ui::GetDragCase(drag), 3);
  Entity stranger(NS("stranger"));
  AddData(drag, {EntityItem(moved), EntityItem(&stranger)});
  LayerObject("Layer_1").DoAction(NS("_OnDragDrop"), drag);
  EXPECT_EQ(LayerSize("areas"), 4u);
  EXPECT_EQ(LayerSize("Layer_1"), 1u);
  EXPECT_EQ(layers->FindManager(NS("Layer_1"))->GetEntity(0).get(), moved);

  // Another sender's drag is nobody's case.
  CPropTable foreign = Sender(qotBindedObj(dtl::TypeId<TEntityList>::Id(), nullptr, &stranger, &stranger));
  foreign.Add<NS>(NS("TargetName"), NS("Layer_1"));
  LayerObject("Layer_1").DoAction(NS("_OnDragEnter"), foreign);
  EXPECT_EQ(qot::ui::GetDragCase(foreign), 0);
}

TEST_F(EntityEditor, ArchetypesDroppedOrDoubleClickedOpenTheToolsDialogs) {
  CLevel* level = LoadArena();
  ASSERT_NE(level, nullptr);
  const qotBindedObj archetypeList(dtl::TypeId<TArchetypesList>::Id(), nullptr, &GUI(), &GUI());
  // Dropped on the entity list with no layer selected: one create dialog per archetype.
  CPropTable onList = Sender(archetypeList);
  GUI().GetEntityList().GetParam<bp::DragEnterHandler>(bp::THandler())(onList);
  EXPECT_EQ(qot::ui::GetDragCase(onList), 2);
  AddData(onList, {ArchetypeItem("crate"), ArchetypeItem("crate")});
  mExposer.Clear();
  GUI().GetEntityList().GetParam<bp::DragDropHandler>(bp::THandler())(onList);
  EXPECT_EQ(mExposer.mCalls, (std::vector<std::string>{"Query Instantiate params", "Query Instantiate params"}));

  // Dropped on a layer node: the name prompt, then the entity in that layer.
  CreateLayerAnswering("Layer_1");
  CPropTable onLayer = Sender(archetypeList);
  onLayer.Add<NS>(NS("TargetName"), NS("Layer_1"));
  LayerObject("Layer_1").DoAction(NS("_OnDragEnter"), onLayer);
  EXPECT_EQ(qot::ui::GetDragCase(onLayer), 1);
  AddData(onLayer, {ArchetypeItem("crate")});
  mExposer.mValues = {{"Value", "crate_one"}};
  LayerObject("Layer_1").DoAction(NS("_OnDragDrop"), onLayer);
  Flush(1);
  EXPECT_NE(level->GetEntityMgr()->FindEntityByName("crate_one"), nullptr);
  EXPECT_NE(Editable("Layer_1", "crate_one"), nullptr);

  // Double-clicked archetype: the create dialog for its node name.
  mExposer.Clear();
  mExposer.mAnswer = false;
  CPropTable click = Table();
  click.Add<NS>(NS("NodeName"), NS("crate"));
  GUI().GetArchetypeList().GetParam<bp::NodeDoubleClickHandler>(bp::THandler())(click);
  EXPECT_EQ(mExposer.mCalls, std::vector<std::string>{"Query Instantiate params"});

  // "Remove" of an entity destroys its game entity through the tool.
  SelectLayer("Layer_1");
  const CPropTable list = List(GUI().GetEntityList());
  const qotBindedProperty* item = list.FindValue<qotBindedProperty>(NS("crate_one"));
  ASSERT_NE(item, nullptr);
  CPropTable params = Table();
  item->GetTable().FindValue<qotBindedObj>(bp::Value<qotBindedObj>::Name())->DoAction(NS("Remove"), params);
  Flush(2);
  EXPECT_EQ(level->GetEntityMgr()->FindEntityByName("crate_one"), nullptr);
}

TEST_F(EntityEditor, TheMenuItemOffersEnterThenLeaveAndSave) {
  const qotBindedObj item(dtl::TypeId<CEntitiesTool>::Id(), nullptr, Tool(), Tool());
  CPropTable actions = Table();
  item.GetActions(actions);
  EXPECT_EQ(Keys(actions), std::vector<std::string>{"enter editor"});
  // "Save" with no level: nothing saved, false.
  CPropTable params = Table();
  EXPECT_FALSE(qot::BindDoAction(dtl::TypeId<CEntitiesTool>::Id(), params, Tool(), NS("Save")));
  // Another type is not the tool's.
  EXPECT_TRUE(TEntitiesToolBindings::DoAction(dtl::TypeId<TLayerList>::Id(), params, Tool(), NS("Save")));

  ASSERT_NE(LoadArena(), nullptr);
  item.DoAction(NS("enter EDITOR"), params);
  EXPECT_TRUE(Tool()->IsEditorMode());
  actions = Table();
  item.GetActions(actions);
  EXPECT_EQ(Keys(actions), (std::vector<std::string>{"leave editor", "save"}));
  // A layer and an entity made through the window, then "Save": the level's entities file of the
  // source data holds the entity in its layer.
  CreateLayerAnswering("Layer_1");
  CPropTable drop = Sender(qotBindedObj(dtl::TypeId<TArchetypesList>::Id(), nullptr, &GUI(), &GUI()));
  drop.Add<NS>(NS("TargetName"), NS("Layer_1"));
  qot::ui::SetDragCase(drop, 1);
  AddData(drop, {ArchetypeItem("crate")});
  mExposer.mValues = {{"Value", "crate_saved"}};
  LayerObject("Layer_1").DoAction(NS("_OnDragDrop"), drop);
  Flush(1);
  ASSERT_NE(Editable("Layer_1", "crate_saved"), nullptr);
  // The source folder climbs out of the packed data; the file system keeps it under the working folder.
  const std::filesystem::path saved =
      std::filesystem::current_path() / "games/TarvockSmash/datasource/levels/entities/arena.qzb";
  const bool hadFolder = std::filesystem::exists(std::filesystem::current_path() / "games");
  std::filesystem::remove(saved);
  mExposer.Clear();
  EXPECT_TRUE(item.DoAction(NS("Save"), params));
  EXPECT_TRUE(mExposer.Boxes().empty());
  std::ifstream in(saved, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(Lower(bytes).find("crate_saved"), std::string::npos);
  EXPECT_NE(Lower(bytes).find("layer_1"), std::string::npos) << bytes;
  in.close();
  // A write that fails (a folder where the file goes) is told, never passed off as saved.
  std::filesystem::remove(saved);
  std::filesystem::create_directories(saved / "blocker");
  mExposer.Clear();
  EXPECT_TRUE(item.DoAction(NS("Save"), params));
  EXPECT_EQ(mExposer.Boxes(), std::vector<std::string>{"The level's entities could not be saved"});
  std::filesystem::remove_all(saved);
  if (!hadFolder) std::filesystem::remove_all(std::filesystem::current_path() / "games");
  item.DoAction(NS("Leave Editor"), params);
  EXPECT_FALSE(Tool()->IsEditorMode());
}

}  // namespace
}  // namespace qoz::test
