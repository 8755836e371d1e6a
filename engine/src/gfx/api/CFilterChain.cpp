#include "gfx/api/CFilterChain.h"

#include <cmath>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/Names.h"
#include "qot/modules/Services.h"
#include "qot/mem/CreateObjects.h"
#include "res/CResLock.h"
#include "res/EType.h"
#include "res/resLock.h"

namespace qoz::gfx {

namespace {

// A side read from data: its integer part kept to 16 bits; what is not a number >= 0 gives 0.
u16 SizeSide(float v) {
  if (!std::isfinite(v) || v < 0.0f || v >= 4294967296.0f) return 0;
  return u16(u32(v) & 0xFFFFu);
}

// A scaled side, its lowest bit cleared; a scale that is not a finite number >= 0, or a result
// past 16 bits, gives 0 (no target can be that size).
u32 ScaleSide(float scale, u32 side) {
  const double v = double(scale) * double(side);
  if (!std::isfinite(v) || v < 0.0 || v > 65535.0) return 0;
  return u32(v) & ~1u;
}

const qot::HashStringConst kParams("Params");
const qot::HashStringConst kOutputSize("output_size");
const qot::HashStringConst kOutputScale("output_scale");
const qot::HashStringConst kNodes("Nodes");
const qot::HashStringConst kLinks("Links");
const qot::HashStringConst kDstNode("dst_node");
const qot::HashStringConst kDstInput("dst_input");
const qot::HashStringConst kSrcNode("src_node");
const qot::HashStringConst kSrcOutput("src_output");
const qot::HashStringConst kRoot("root");

}  // namespace

// ---- the base filter ----

bool CFilter::Init(const qot::HashStringNS& name, CAPI*, const resLock* params) {
  mName = name;
  mFixedWidth = 0;
  mFixedHeight = 0;
  mOutputScale = GVec2<float>(1.0f, 1.0f);
  if (!params || !params->IsValid()) return true;
  const resLock size = params->DictFind(kOutputSize.Get());
  if (size.IsValid()) {
    const GVec2<float> v = size.AsVec2(GVec2<float>(0.0f, 0.0f));
    mFixedWidth = SizeSide(v.x);
    mFixedHeight = SizeSide(v.y);
  }
  mOutputScale = params->DictFind(kOutputScale.Get()).AsVec2(mOutputScale);
  return true;
}

bool CFilter::GetOutputSize(u32& width, u32& height, u32&) const {
  if (mFixedWidth != 0 && mFixedHeight != 0) {
    width = mFixedWidth;
    height = mFixedHeight;
    return true;
  }
  width = ScaleSide(mOutputScale.x, width);
  height = ScaleSide(mOutputScale.y, height);
  return true;
}

// ---- the factory, from descriptions and files ----

CFilter::TRef CFilterFactory::Create(CAPI* api, const qot::HashStringNS& name, const resLock& description) const {
  if (!description.IsValid() || description.GetType() != res::TYPE_DICT) return CFilter::TRef();
  const resLock type = description.DictFind(names::kType.Get());
  if (type.GetType() != res::TYPE_ID) return CFilter::TRef();
  const resLock params = description.DictFind(kParams.Get());
  if (params.IsValid()) {
    const res::CResLock lock(params);
    return CFilter::TRef(Create(api, type.GetId(), name, &lock));
  }
  return CFilter::TRef(Create(api, type.GetId(), name, nullptr));
}

CFilter::TRef CFilterFactory::CreateFromFile(CAPI* api, const resFileId& file) const {
  CManager* manager = api ? api->GetManagerPtr() : nullptr;
  if (!manager) return CFilter::TRef();
  const resRef root = manager->LoadResource(file);
  if (root.IsEmpty()) return CFilter::TRef();
  return Create(api, file.GetNameId(), resLock(root));
}

// ---- the chain ----

CFilter* InitCreatedFilter(CFilter* made, const qot::HashStringNS& name, CAPI* api, const res::CResLock* params) {
  if (!made) return nullptr;
  const resLock lock = params ? params->GetResLock() : resLock();
  if (!made->Init(name, api, params ? &lock : nullptr)) {
    cfg::DestroyObject(0, made);
    return nullptr;
  }
  return made;
}

CFilter* CFilterChain::Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* description) {
  return InitCreatedFilter(cfg::CreateObject<CFilterChain>(0), name, api, description);
}

CFilterChain::~CFilterChain() { Clear(); }

void CFilterChain::Clear() {
  for (SNode* node : mNodes) cfg::DestroyObject(0, node);
  mNodes.free_mem();
  mOrder.free_mem();
}

bool CFilterChain::Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) {
  Clear();
  if (!api) return false;
  mAPI = api;
  if ((params && !Read(*params)) || !CFilter::Init(name, api, params)) {
    Clear();
    return false;
  }
  return true;
}

CFilterChain::SNode* CFilterChain::FindNode(const qot::HashStringNS& name) const {
  for (SNode* node : mNodes)
    if (node->mName == name) return node;
  return nullptr;
}

bool CFilterChain::Read(const resLock& params) {
  CFilterFactory* factory = CFilterFactory::Exists() ? CFilterFactory::Get() : nullptr;
  const resLock nodes = params.DictFind(kNodes.Get());
  bool result = true;
  if (nodes.IsValid()) {
    if (nodes.GetType() != res::TYPE_DICT) return false;
    const u32 count = nodes.GetSize();
    if (!mNodes.reserve(count)) return false;
    for (u32 i = 0; i < count; ++i) {
      const resLock key = nodes.DictKey(i);
      if (key.GetType() != res::TYPE_ID) {
        result = false;
        continue;
      }
      const qot::HashStringNS name = key.GetId();
      CFilter::TRef filter = factory ? factory->Create(mAPI, name, nodes.DictVal(i)) : CFilter::TRef();
      // A node of an unknown kind is dropped; a link naming it fails the chain below.
      result = filter && !FindNode(name);
      if (!result) continue;
      SNode* node = cfg::CreateObject<SNode>(0);
      if (!node) return false;
      node->mName = name;
      node->mFilter = filter;
      mNodes.push_back(node);
    }
  }
  const resLock links = params.DictFind(kLinks.Get());
  if (links.IsValid()) {
    if (links.GetType() != res::TYPE_ARRAY) return false;
    for (u32 i = 0; i < links.GetSize(); ++i) {
      const resLock link = links.Item(i);
      const resLock dstNode = link.DictFind(kDstNode.Get());
      const resLock dstInput = link.DictFind(kDstInput.Get());
      const resLock srcNode = link.DictFind(kSrcNode.Get());
      const resLock srcOutput = link.DictFind(kSrcOutput.Get());
      if (dstNode.GetType() != res::TYPE_ID || srcNode.GetType() != res::TYPE_ID || !dstInput.IsValid() ||
          !srcOutput.IsValid())
        return false;
      SNode* dst = FindNode(dstNode.GetId());
      if (!dst) return false;
      SLink made;
      if (srcNode.GetId() != kRoot.Get()) {
        made.mSource = FindNode(srcNode.GetId());
        if (!made.mSource) return false;
      }
      // Input numbers past what any filter has are refused by the filter's SetInput when it runs.
      made.mSourceOutput = s32(srcOutput.AsUInt(0x7FFFFFFFu) & 0x7FFFFFFFu);
      made.mDestInput = s32(dstInput.AsUInt(0x7FFFFFFFu) & 0x7FFFFFFFu);
      if (!dst->mInputs.push_back(made)) return false;
    }
  }
  Order();
  return result;
}

void CFilterChain::Order() {
  mOrder.clear();
  dtl::vector<SNode*> remaining(mNodes);
  if (remaining.size() != mNodes.size() || !mOrder.reserve(mNodes.size())) return;
  // Each round takes the first node none of whose sources is still waiting; a cycle ends the rounds.
  // Quadratic in the nodes of one chain file, which holds a handful.
  for (bool picked = true; picked && !remaining.empty();) {
    picked = false;
    for (u32 i = 0; i < remaining.size() && !picked; ++i) {
      bool ready = true;
      for (const SLink& link : remaining[i]->mInputs) {
        for (SNode* other : remaining)
          if (link.mSource == other && other != nullptr) ready = false;
      }
      if (!ready) continue;
      mOrder.push_back(remaining[i]);
      remaining.erase(remaining.begin() + i);
      picked = true;
    }
  }
}

bool CFilterChain::SetInput(u32 index, const gal::CTexture::TRef& texture) {
  if (index >= kInputs) return false;
  mInputs[index] = texture;
  return true;
}

bool CFilterChain::GetOutputSize(u32& width, u32& height, u32& format) const {
  if (!mInputs[0]) return false;
  width = mInputs[0]->GetWidth();
  height = mInputs[0]->GetHeight();
  format = mInputs[0]->GetFormat();
  return CFilter::GetOutputSize(width, height, format);
}

bool CFilterChain::Render() {
  if (mOrder.empty()) return true;
  // A node may let go of the chain's last owner while it draws: the run still ends and returns its targets.
  const TRef keep(this);
  gal::CRenderAPI* render = qot::GetRenderAPI();
  gal::CRenderManager* manager = render ? render->GetRenderManager() : nullptr;
  gal::CRenderTarget* target = render ? render->GetMainTarget() : nullptr;
  bool ok = true;
  bool result = false;
  for (u32 n = 0; n < mOrder.size(); ++n) {
    SNode* node = mOrder[n];
    for (const SLink& link : node->mInputs) {
      if (!ok) break;
      gal::CTexture::TRef texture;
      if (link.mSource) texture = link.mSource->mOutput;
      else if (u32(link.mSourceOutput) < kInputs) texture = mInputs[link.mSourceOutput];
      if (!node->mFilter->SetInput(u32(link.mDestInput), texture)) ok = false;
    }
    if (n + 1 < mOrder.size()) {
      u32 width = 0, height = 0, format = 0;
      if (ok && (!manager || !target || !node->mFilter->GetOutputSize(width, height, format))) ok = false;
      if (ok) node->mOutput = manager->GetTarget(width, height, format, 1, 1, 0, 0, 0);
      if (ok && !node->mOutput) ok = false;
      if (ok && target->PushState()) {
        target->SetTargets(node->mOutput.get(), nullptr);
        target->Validate();
        gal::TViewport viewport;
        viewport.width = s32(width);
        viewport.height = s32(height);
        target->SetViewport(viewport);
        ok = node->mFilter->Render();
        target->PopState();
      } else {
        ok = false;
      }
    } else {
      result = ok && node->mFilter->Render();
      ok = result;
    }
  }
  // The targets stay taken until the whole chain has run, so a node may read any earlier output.
  for (SNode* node : mOrder) {
    if (node->mOutput && manager) manager->ReleaseTarget(node->mOutput.get());
    node->mOutput.reset();
  }
  for (gal::CTexture::TRef& input : mInputs) input.reset();
  return result;
}

}  // namespace qoz::gfx
