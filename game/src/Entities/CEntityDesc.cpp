#include "Entities/CEntityDesc.h"

#include "Data/StatIds.h"
#include "Entities/CActionsDesc.h"
#include "Entities/CAnimDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CStatsLibrary.h"
#include "Entities/CProjectileDesc.h"
#include "Entities/CVisualDesc.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/EntityData.h"
#include "Entities/EntityTypes.h"
#include "Shop/CShopInventory.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = CEntityDesc::TName;

template <class T, class... Args>
T* Create(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}
template <class T>
void Destroy(T* object) {
  cfg::DestroyObject(0, object);
}

TName ReadId(const resLock& lock) { return lock.AsId(TName()); }

bool IsArray(const resLock& lock) { return lock.GetType() == res::TYPE_ARRAY; }

// The sub-description of that class, created and attached when missing.
template <class T>
T* Ensure(CEntityDesc* desc) {
  if (T* found = desc->GetComponent<T>()) return found;
  T* made = Create<T>();
  if (!made || !desc->AddComponent(made)) return nullptr;
  return made;
}

// Reads a sub-description into a new component; refuses when its reader does.
template <class T, class F>
bool LoadPart(CEntityDesc* desc, const resLock& lock, F&& load) {
  if (lock.IsEmpty()) return true;
  T* part = Create<T>();
  if (!part) return false;
  if (!load(*part) || !desc->AddComponent(part)) {
    if (desc->GetComponent<T>() != part) Destroy(part);
    return false;
  }
  return true;
}

template <class T>
void CopyPart(const CEntityDesc& from, CEntityDesc* to) {
  const T* part = from.GetComponent<T>();
  if (!part) return;
  T* copy = Create<T>(*part);
  if (copy) to->AddComponent(copy);
}

// A file key read as a full path text; false for a file outside the data roots.
bool ReadPath(const resLock& lock, char** slot) {
  if (lock.IsEmpty()) return true;
  resFileId file;
  if (!ReadDataFile(lock, &file)) {
    QOZ_ASSERT_MSG(false, "entity description: a file outside the data folders is refused");
    return false;
  }
  ReplaceText(slot, file.GetFullPath());
  return true;
}

void AddUnique(CEntityDesc::TTags& list, const TName& name) {
  if (!list.contains(name)) list.push_back(name);
}

void AddFileId(res::CEditResRef& dict, const char* key, const char* path) {
  if (path) dict.AddPair(TName(key), resFileId(path));
}

res::CEditResRef NewCell(res::CEditResRef& dict, u32 type) {
  res::EditRes* tree = dict.GetRes();
  return tree ? tree->NewCell(type) : res::CEditResRef();
}

}  // namespace

CEntityDesc::CEntityDesc() : mStats(Create<TStats>()), mData(Create<TData>()) {}

CEntityDesc::CEntityDesc(const CEntityDesc& other) : CEntityDesc() {
  mTemplate = other.mTemplate;
  mType = other.mType;
  if (mStats && other.mStats) {
    mStats->mTemplates = other.mStats->mTemplates;
    mStats->mBase.SetName("");
    mStats->mBase.CopyStats(other.mStats->mBase);
  }
  if (other.mItems && (mItems = Create<TItemsMap>())) *mItems = *other.mItems;
  if (other.mEquipment && (mEquipment = Create<TItemsMap>())) *mEquipment = *other.mEquipment;
  if (other.mTags && (mTags = Create<TTags>())) *mTags = *other.mTags;
  mShadow = CopyText(other.mShadow);
  mIcon = CopyText(other.mIcon);
  mAwards = CopyText(other.mAwards);
  mGroup = CopyText(other.mGroup);
  mName = CopyText(other.mName);
  mShopItem = other.mShopItem;
  if (mData && other.mData) mData->mSerializableStats = other.mData->mSerializableStats;
  CopyPart<CActionsDesc>(other, this);
  CopyPart<CAnimDesc>(other, this);
  CopyPart<CWeaponDesc>(other, this);
  CopyPart<CProjectileDesc>(other, this);
  CopyPart<CShaderParamsDesc>(other, this);
  CopyPart<CAddVisualsDesc>(other, this);
  CopyPart<CVisualDesc>(other, this);
}

CEntityDesc::~CEntityDesc() {
  Destroy(mData);
  Destroy(mAnimatedObjects);
  Destroy(mEffects);
  Destroy(mStats);
  Destroy(mItems);
  Destroy(mEquipment);
  Destroy(mTags);
  FreeText(mAwards);
  FreeText(mShadow);
  FreeText(mIcon);
  FreeText(mGroup);
  FreeText(mName);
  DestroyComponents();
}

void CEntityDesc::SetName(const char* name) { ReplaceText(&mName, name); }

void CEntityDesc::AddItem(const TName& item, const TName& group) {
  if (!mItems && !(mItems = Create<TItemsMap>())) return;
  TItemList& list = (*mItems)[group];
  if (!list.contains(item)) list.push_back(item);
}

void CEntityDesc::AddTagTo(TTags*& tags, const TName& tag, bool atFront) {
  if (!tags && !(tags = Create<TTags>())) return;
  if (tags->contains(tag)) return;
  if (atFront) tags->insert(tags->begin(), tag);
  else tags->push_back(tag);
}

void CEntityDesc::AddTag(const TName& tag, int atFront) { AddTagTo(mTags, tag, atFront == 1); }

void CEntityDesc::AddVisualTag(const TName& tag) {
  if (mData) mData->mVisualTags.Add(tag);
  if (CAddVisualsDesc* added = GetComponent<CAddVisualsDesc>()) added->AddTag(tag);
}

void CEntityDesc::SetGender(s32 gender) {
  mGender = gender;
  if (gender == -1 || !mData) return;
  const TName name(GetGenderName(gender));
  if (!mData->mVisualTags.Contains(name)) AddVisualTag(name);
}

void CEntityDesc::SetBodyType(s32 bodyType) {
  SetGender(bodyType);
  // Only a known body type has a name to carry.
  if (bodyType != 0 && bodyType != 1) return;
  const TName name(GetGenderName(bodyType));
  if (!HasTag(name)) AddTag(name, 0);
}

void CEntityDesc::AddEquipment(const TName& templateName, const TName& key) {
  if (!mEquipment && !(mEquipment = Create<TItemsMap>())) return;
  TItemList& list = (*mEquipment)[key];
  if (!list.contains(templateName)) list.push_back(templateName);
}

bool CEntityDesc::GetItems(TItemsMap* out) const {
  if (!out) return false;
  if (mItems) *out = *mItems;
  return !out->empty();
}

bool CEntityDesc::GetOnDamagedEffects(const CEntityDesc* damaging, dtl::vector<TName>* out) const {
  if (!mEffects || !damaging || !out) return false;
  const TName any("any");
  if (damaging->GetNumTags() > 0) {
    for (const auto& effect : mEffects->mOnDamaged) {
      bool hit = effect.second.contains(any);
      for (u32 i = 0; !hit && i < damaging->GetNumTags(); ++i) hit = effect.second.contains(damaging->GetTag(i));
      if (hit) out->push_back(effect.first);
    }
  }
  return !out->empty();
}

u32 CEntityDesc::GetOnCreatedEffects(const TName** first) const {
  if (first) *first = (mEffects && !mEffects->mOnCreated.empty()) ? mEffects->mOnCreated.data() : nullptr;
  return mEffects ? mEffects->mOnCreated.size() : 0;
}

u32 CEntityDesc::GetOnDeadEffects(const TName** first) const {
  if (first) *first = (mEffects && !mEffects->mOnDead.empty()) ? mEffects->mOnDead.data() : nullptr;
  return mEffects ? mEffects->mOnDead.size() : 0;
}

const char* CEntityDesc::GetVisualFile(const CTagList* tags) const {
  const CVisualDesc* visuals = GetComponent<CVisualDesc>();
  if (!visuals) return nullptr;
  resFileId file;
  visuals->FindVisual(tags ? *tags : mData->mVisualTags, &file);
  return file.GetFullPath();
}

const char* CEntityDesc::GetAnimatedObjectFile(u32 index) const {
  if (index >= GetNumAnimatedObjects()) return nullptr;
  return mAnimatedObjects->mObjects[index].mObject.GetFullPath();
}

const char* CEntityDesc::GetAnimatedObjectAnimation(u32 index) const {
  if (index >= GetNumAnimatedObjects()) return nullptr;
  return mAnimatedObjects->mObjects[index].mAnimation.GetFullPath();
}

const CAnimDesc* CEntityDesc::GetAnimDesc(s32 ownerType) const {
  if (const CWeaponDesc* weapon = GetComponent<CWeaponDesc>())
    if (const CAnimDesc* anim = weapon->GetAnimDesc(ownerType)) return anim;
  return GetComponent<CAnimDesc>();
}

u32 CEntityDesc::GetSerializableStats(const u32** first) const {
  const bool any = mData && !mData->mSerializableStats.empty();
  if (first) *first = any ? mData->mSerializableStats.data() : nullptr;
  return mData ? mData->mSerializableStats.size() : 0;
}

// ---- reading ----

bool CEntityDesc::LoadEffects(const resLock& lock) {
  if (lock.IsEmpty()) return true;
  if (lock.GetType() != res::TYPE_DICT) return true;
  if (!mEffects && !(mEffects = Create<TEffects>())) return false;
  const resLock damaged = lock.DictFind("on_damaged");
  if (damaged.GetType() == res::TYPE_DICT) {
    for (u32 i = 0; i < damaged.GetSize(); ++i) {
      const TName effect = ReadId(damaged.DictKey(i));
      const resLock tags = damaged.DictVal(i);
      TTags& list = mEffects->mOnDamaged[effect];
      if (IsArray(tags))
        for (u32 t = 0; t < tags.GetSize(); ++t) AddUnique(list, ReadId(tags.Item(t)));
    }
  }
  const resLock dead = lock.DictFind("on_dead");
  if (IsArray(dead)) {
    for (u32 i = 0; i < dead.GetSize(); ++i) {
      const resLock inner = dead.Item(i);
      if (!IsArray(inner)) continue;
      for (u32 k = 0; k < inner.GetSize(); ++k) {
        const TName name = ReadId(inner.Item(k));
        if (!name.IsEmpty()) mEffects->mOnDead.push_back(name);
      }
    }
  }
  const resLock created = lock.DictFind("on_created");
  if (IsArray(created)) {
    for (u32 i = 0; i < created.GetSize(); ++i) {
      const resLock element = created.Item(i);
      const u32 type = element.GetType();
      if (type != res::TYPE_ID && type != res::TYPE_STRING) continue;
      const TName name = ReadId(element);
      if (!name.IsEmpty()) mEffects->mOnCreated.push_back(name);
    }
  }
  return true;
}

bool CEntityDesc::Load(const char* name, const resLock& lock) {
  if (!mStats || !mData) return false;
  mStats->mBase.SetName(name);
  if (lock.GetType() != res::TYPE_DICT) return false;

  const resLock templ = lock.DictFind("template");
  if (!templ.IsEmpty()) {
    const TName templName = ReadId(templ);
    if (!templName.IsEmpty()) {
      // A description read earlier: it cannot have this one in its chain. A level's own description
      // may share its archetype's name (the editor's first crate of "crate" is "crate").
      const CEntityDesc* found = CEntityDescLibrary::Get()->FindRawDesc(templName.c_str(), nullptr);
      if (!found || found == this) return false;
      mTemplate = found;
    }
  }
  SetName(name);

  const TName group = ReadId(lock.DictFind("group"));
  if (!group.IsEmpty()) ReplaceText(&mGroup, group.c_str());

  const TName type = ReadId(lock.DictFind("type"));
  if (!type.IsEmpty()) {
    const EEntityType t = GetEntityTypeFromName(type.c_str());
    if (t == ENTITY_TYPE_NONE) return false;
    mType = t;
  }

  const resLock statTemplates = lock.DictFind("stat_templates");
  if (!statTemplates.IsEmpty()) {
    if (!IsArray(statTemplates)) return false;
    for (u32 i = 0; i < statTemplates.GetSize(); ++i) {
      const TName templateName = ReadId(statTemplates.Item(i));
      CStatsTable* table = CStatsLibrary::Get()->GetTemplate(templateName.c_str());
      if (!table) return false;
      mStats->mTemplates[templateName] = table;
    }
  }

  const resLock stats = lock.DictFind("stats");
  if (!stats.IsEmpty() && !mStats->mBase.Load(stats)) return false;

  const resLock serializable = lock.DictFind("serializable_stats");
  if (IsArray(serializable)) {
    for (u32 i = 0; i < serializable.GetSize(); ++i) {
      const TName stat = ReadId(serializable.Item(i));
      mData->mSerializableStats.push_back(GetStatId(stat.c_str()));
    }
  }

  if (!LoadPart<CVisualDesc>(this, lock.DictFind("visuals"), [&](CVisualDesc& d) { return d.Load(lock.DictFind("visuals")); }))
    return false;

  const resLock objects = lock.DictFind("animated_objects");
  if (IsArray(objects)) {
    if (!mAnimatedObjects && !(mAnimatedObjects = Create<TAnimatedObjects>())) return false;
    for (u32 i = 0; i < objects.GetSize(); ++i) {
      const resLock element = objects.Item(i);
      TAnimatedObjects::TObject object;
      if (element.GetType() == res::TYPE_DICT) {
        if (!ReadDataFile(element.DictFind("object"), &object.mObject) ||
            !ReadDataFile(element.DictFind("animation"), &object.mAnimation))
          return false;
      }
      mAnimatedObjects->mObjects.push_back(object);
    }
  }

  if (!ReadPath(lock.DictFind("shadow"), &mShadow) || !ReadPath(lock.DictFind("icon"), &mIcon)) return false;

  const resLock actions = lock.DictFind("actions");
  if (!LoadPart<CActionsDesc>(this, actions, [&](CActionsDesc& d) { return d.Load(mName, actions); })) return false;

  // A list fills the slot "default"; a dictionary names the slot of each list, as Save writes it.
  const resLock items = lock.DictFind("items");
  auto addItems = [&](const resLock& list, const TName& group) {
    for (u32 i = 0; i < list.GetSize(); ++i) {
      const TName item = ReadId(list.Item(i));
      if (!item.IsEmpty()) AddItem(item, group);
    }
  };
  if (IsArray(items)) {
    addItems(items, TName("default"));
  } else if (items.GetType() == res::TYPE_DICT) {
    for (u32 i = 0; i < items.GetSize(); ++i) {
      const TName group = ReadId(items.DictKey(i));
      if (!group.IsEmpty() && IsArray(items.DictVal(i))) addItems(items.DictVal(i), group);
    }
  }

  if (mName) AddTag(TName(mName), 0);
  const resLock tags = lock.DictFind("tags");
  if (IsArray(tags)) {
    for (u32 i = 0; i < tags.GetSize(); ++i) {
      const TName tag = ReadId(tags.Item(i));
      if (!tag.IsEmpty()) AddTag(tag, 0);
    }
  }

  const resLock animation = lock.DictFind("animation");
  if (!LoadPart<CAnimDesc>(this, animation, [&](CAnimDesc& d) { return d.Load(animation); })) return false;
  const resLock weapon = lock.DictFind("weapon_desc");
  if (!LoadPart<CWeaponDesc>(this, weapon, [&](CWeaponDesc& d) { return d.Load(mName, weapon); })) return false;
  const resLock projectile = lock.DictFind("projectile_desc");
  if (!LoadPart<CProjectileDesc>(this, projectile, [&](CProjectileDesc& d) { return d.Load(mName, projectile); }))
    return false;

  const resLock shop = lock.DictFind("shop");
  if (!shop.IsEmpty()) {
    CShopDesc* item = CShopInventory::Get()->AddItem(shop, mName);
    if (!item) return false;
    mShopItem = item;
  }

  if (!LoadEffects(lock.DictFind("effects"))) return false;
  if (!ReadPath(lock.DictFind("awards"), &mAwards)) return false;

  const resLock shader = lock.DictFind("shader_params");
  if (!LoadPart<CShaderParamsDesc>(this, shader, [&](CShaderParamsDesc& d) { return d.Load(shader); })) return false;
  const resLock added = lock.DictFind("add_visuals");
  return LoadPart<CAddVisualsDesc>(this, added, [&](CAddVisualsDesc& d) { return d.Load(added); });
}

// ---- resolving ----

bool CEntityDesc::Resolve(const CEntityDesc* source, CEntityDesc* destination, s32 ownerType, s32 gender,
                          int nested) {
  return ResolveLevel(source, destination, ownerType, gender, nested, 0);
}

bool CEntityDesc::ResolveLevel(const CEntityDesc* source, CEntityDesc* destination, s32 ownerType, s32 gender,
                               int nested, u32 depth) {
  if (!destination || !source || !destination->mStats || !destination->mData) return false;
  // Templates are found among descriptions read earlier, so a chain cannot loop; a chain this deep
  // is still refused rather than walked.
  if (depth >= kMaxTemplateDepth) {
    QOZ_ASSERT_MSG(false, "entity description: template chain too deep");
    return false;
  }
  if (source->mTemplate && !ResolveLevel(source->mTemplate, destination, ownerType, gender, 1, depth + 1)) return false;

  destination->SetName(source->mName);
  if (source->mType != -1) destination->mType = source->mType;
  if (source->mGroup) ReplaceText(&destination->mGroup, source->mGroup);

  CStatsTable& base = destination->mStats->mBase;
  if (source->mStats) {
    for (const auto& entry : source->mStats->mTemplates)
      if (!entry.second || !base.AddStats(*entry.second)) break;
    if (nested == 1) {
      if (!base.AddStats(source->mStats->mBase)) return false;
    } else if (!base.SetStats(source->mStats->mBase)) {
      return false;
    }
  }

  if (source->mData)
    for (u32 id : source->mData->mSerializableStats)
      if (!destination->mData->mSerializableStats.contains(id)) destination->mData->mSerializableStats.push_back(id);

  if (const CVisualDesc* visuals = source->GetComponent<CVisualDesc>())
    if (CVisualDesc* target = Ensure<CVisualDesc>(destination)) target->Assign(*visuals);

  if (source->mAnimatedObjects) {
    if (!destination->mAnimatedObjects) destination->mAnimatedObjects = Create<TAnimatedObjects>();
    if (destination->mAnimatedObjects) *destination->mAnimatedObjects = *source->mAnimatedObjects;
  }
  if (source->mShadow) ReplaceText(&destination->mShadow, source->mShadow);
  if (source->mIcon) ReplaceText(&destination->mIcon, source->mIcon);

  if (const CActionsDesc* actions = source->GetComponent<CActionsDesc>())
    if (CActionsDesc* target = Ensure<CActionsDesc>(destination)) target->Assign(*actions);

  if (source->mItems) {
    if (destination->mItems) destination->mItems->clear();
    for (const auto& group : *source->mItems)
      for (const TName& item : group.second) destination->AddItem(item, group.first);
  }
  for (u32 i = 0; i < source->GetNumTags(); ++i) destination->AddTag(source->GetTag(i), 0);
  if (source->mAwards) ReplaceText(&destination->mAwards, source->mAwards);

  if (const CAnimDesc* anim = source->GetComponent<CAnimDesc>())
    if (CAnimDesc* target = Ensure<CAnimDesc>(destination)) target->Merge(*anim);
  if (const CProjectileDesc* projectile = source->GetComponent<CProjectileDesc>())
    if (CProjectileDesc* target = Ensure<CProjectileDesc>(destination)) projectile->CopyTo(target);
  if (const CWeaponDesc* weapon = source->GetComponent<CWeaponDesc>()) {
    CWeaponDesc* target = Ensure<CWeaponDesc>(destination);
    if (target) weapon->CopyTo(target);
    if (nested == 0 && (!target || !target->HasShootType())) return false;
  }

  if (source->mEffects) {
    if (!destination->mEffects) destination->mEffects = Create<TEffects>();
    TEffects* effects = destination->mEffects;
    if (effects && effects->mOnDamaged.empty() && effects->mOnDead.empty() && effects->mOnCreated.empty()) {
      effects->mOnDamaged = source->mEffects->mOnDamaged;
      effects->mOnDead = source->mEffects->mOnDead;
      effects->mOnCreated = source->mEffects->mOnCreated;
    }
  }

  if (const CShaderParamsDesc* shader = source->GetComponent<CShaderParamsDesc>())
    if (CShaderParamsDesc* target = Ensure<CShaderParamsDesc>(destination)) target->Merge(*shader);

  if (nested == 0) {
    if (source->mShopItem) destination->mShopItem = source->mShopItem;
    destination->mOwnerType = ownerType;
    destination->SetGender(gender);
  }

  if (const CAddVisualsDesc* added = source->GetComponent<CAddVisualsDesc>())
    if (CAddVisualsDesc* target = Ensure<CAddVisualsDesc>(destination)) target->Assign(*added);
  return true;
}

// ---- writing ----

bool CEntityDesc::Save(res::CEditResRef& dictionary) const {
  res::EditRes* tree = dictionary.GetRes();
  if (!tree) return false;
  res::CEditResRef desc = tree->NewCell(res::TYPE_DICT);
  if (desc.IsEmpty()) return false;
  if (mType != -1 && !desc.AddPair(TName("type"), TName(GetEntityTypeName(mType))).ok) return false;
  if (mGroup) desc.AddPair(TName("group"), TName(mGroup));
  if (mTemplate && mTemplate->mName) desc.AddPair(TName("template"), TName(mTemplate->mName));
  if (const CVisualDesc* visuals = GetComponent<CVisualDesc>()) {
    // Leaving the visuals out would save a description that shows something else.
    res::CEditResRef cell = NewCell(desc, res::TYPE_ARRAY);
    if (!visuals->Save(cell) || !desc.AddPairCell(TName("visuals"), cell).ok) return false;
  }
  AddFileId(desc, "awards", mAwards);
  if (mAnimatedObjects) {
    res::CEditResRef array = NewCell(desc, res::TYPE_ARRAY);
    for (const TAnimatedObjects::TObject& object : mAnimatedObjects->mObjects) {
      res::CEditResRef entry = NewCell(desc, res::TYPE_DICT);
      entry.AddPair(TName("object"), object.mObject);
      entry.AddPair(TName("animation"), object.mAnimation);
      array.AddCell(entry);
    }
    desc.AddPairCell(TName("animated_objects"), array);
  }
  AddFileId(desc, "shadow", mShadow);
  AddFileId(desc, "icon", mIcon);
  if (const CActionsDesc* actions = GetComponent<CActionsDesc>()) {
    res::CEditResRef cell = NewCell(desc, res::TYPE_DICT);
    if (actions->Save(cell)) desc.AddPairCell(TName("actions"), cell);
  }
  if (mItems) {
    res::CEditResRef items = NewCell(desc, res::TYPE_DICT);
    for (const auto& group : *mItems) {
      res::CEditResRef list = NewCell(desc, res::TYPE_ARRAY);
      for (const TName& item : group.second)
        if (!item.IsEmpty()) list.Add(item);
      items.AddPairCell(group.first, list);
    }
    desc.AddPairCell(TName("items"), items);
  }
  if (mTags) {
    res::CEditResRef tags = NewCell(desc, res::TYPE_ARRAY);
    for (const TName& tag : *mTags)
      if (!tag.IsEmpty()) tags.Add(tag);
    desc.AddPairCell(TName("tags"), tags);
  }
  if (const CAnimDesc* anim = GetComponent<CAnimDesc>()) {
    res::CEditResRef cell = NewCell(desc, res::TYPE_DICT);
    if (anim->Save(cell)) desc.AddPairCell(TName("animation"), cell);
  }
  if (const CProjectileDesc* projectile = GetComponent<CProjectileDesc>()) {
    res::CEditResRef cell = NewCell(desc, res::TYPE_DICT);
    if (projectile->Save(cell)) desc.AddPairCell(TName("projectile_desc"), cell);
  }
  if (mShopItem) {
    res::CEditResRef cell = NewCell(desc, res::TYPE_DICT);
    if (mShopItem->Save(cell)) desc.AddPairCell(TName("shop"), cell);
  }
  if (mStats && !mStats->mTemplates.empty()) {
    res::CEditResRef names = NewCell(desc, res::TYPE_ARRAY);
    for (const auto& entry : mStats->mTemplates) names.Add(entry.first);
    desc.AddPairCell(TName("stat_templates"), names);
  }
  if (mStats && !mStats->mBase.IsEmpty()) {
    res::CEditResRef stats = NewCell(desc, res::TYPE_DICT);
    mStats->mBase.Save(stats);
    desc.AddPairCell(TName("stats"), stats);
  }
  if (const CShaderParamsDesc* shader = GetComponent<CShaderParamsDesc>()) {
    res::CEditResRef cell = NewCell(desc, res::TYPE_DICT);
    if (shader->Save(cell)) desc.AddPairCell(TName("shader_params"), cell);
  }
  return dictionary.AddPairCell(TName(mName ? mName : ""), desc).ok;
}

}  // namespace qoz::game
