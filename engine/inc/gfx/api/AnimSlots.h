#pragma once
// The two animation slots of a group or a camera: slot 1 a node player, slot 2 a property player,
// both made on first use and aimed at the node that owns the slots.
#include "qot/dtl/CRefPtr.h"
#include "qot/types.h"

namespace qoz::gfx {

class CScnFrame;
class CScnAnimPlayer;
class CScnNodeAnimPlayer;
class CScnPropAnimPlayer;

struct TAnimSlots {
  TAnimSlots();
  ~TAnimSlots();
  TAnimSlots(const TAnimSlots&) = delete;
  TAnimSlots& operator=(const TAnimSlots&) = delete;

  // Slot 1 or 2; made and aimed at `owner` when asked to; null otherwise or for another slot.
  CScnAnimPlayer* Get(u32 slot, CScnFrame* owner, bool create);
  // Advances what plays and writes it into the nodes.
  void Update(s32 elapsedMs);
  // Stops both and lets them go.
  void Release();

  dtl::CRefPtr<CScnNodeAnimPlayer> node;
  dtl::CRefPtr<CScnPropAnimPlayer> prop;
};

}  // namespace qoz::gfx
