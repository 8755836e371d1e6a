#pragma once
// A filter made of named filter nodes joined by links, read from a post-process (".ppf") file's
// "Params": { .Nodes { name { .Type .. .Params { .. } } .. } .Links [ { .dst_node .dst_input
// .src_node .src_output } .. ] }. Nodes run in dependency order; every node but the last draws into
// a pooled target of its output size, the last into the caller's target.
#include "gfx/api/CFilter.h"
#include "qot/dtl/vector.h"

namespace qoz::gfx {

class CFilterChain : public CFilter {
 public:
  struct SNode;
  struct SLink {
    // Null when the source is the chain's own input number mSourceOutput.
    SNode* mSource = nullptr;
    s32 mSourceOutput = 0;
    s32 mDestInput = 0;
  };
  struct SNode {
    qot::HashStringNS mName;
    CFilter::TRef mFilter;
    dtl::vector<SLink> mInputs;
    // Held only while the chain renders.
    gal::CTexture::TRef mOutput;
  };
  static constexpr u32 kInputs = 4;

  CFilterChain() = default;
  ~CFilterChain() override;
  CFilterChain(const CFilterChain&) = delete;
  CFilterChain& operator=(const CFilterChain&) = delete;

  static CFilter* Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* description);

  bool Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) override;
  void Clear() override;
  bool Render() override;
  bool SetInput(u32 index, const gal::CTexture::TRef& texture) override;
  bool GetOutputSize(u32& width, u32& height, u32& format) const override;

  // The nodes in the order they run; nodes caught in a cycle (and those they feed) are not here.
  const dtl::vector<SNode*>& GetOrder() const { return mOrder; }
  // Every node read, run or not.
  u32 GetNodeCount() const { return mNodes.size(); }

 private:
  bool Read(const resLock& params);
  void Order();
  SNode* FindNode(const qot::HashStringNS& name) const;

  CAPI* mAPI = nullptr;
  gal::CTexture::TRef mInputs[kInputs];
  dtl::vector<SNode*> mNodes;
  dtl::vector<SNode*> mOrder;
};

}  // namespace qoz::gfx
