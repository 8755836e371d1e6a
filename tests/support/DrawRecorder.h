#pragma once
// A recording back end for the graphics layer: while it lives, every render-target Draw is written
// down (pass, sort key, tag, and for each primitive its sub-mesh, index range, blocks and the values
// of its material block) before it is queued, so what a scene submits can be checked without
// reading pixels. Include only from suites that link the graphics module.
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "gal/CParams.h"
#include "gal/CRenderPrimitive.h"
#include "gal/CRenderTarget.h"
#include "qot/ptable/CPropDef.h"

namespace qoz::test {

class DrawRecorder {
 public:
  struct TValue {
    std::string name;
    std::vector<u8> bytes;
  };
  struct TPrimitive {
    const gal::CRenderPrimitive* primitive = nullptr;
    s32 subMesh = -1;
    u32 first = 0;
    u32 end = 0;
    const gal::CParams* local = nullptr;
    const gal::CParams* object = nullptr;
    const GMat3x4<float>* matrix = nullptr;
    bool debugOnly = false;
    // The material block's values at submission.
    std::vector<TValue> values;

    template <class T>
    // Found as the engine finds a name, ignoring case: the recorded text is the spelling the name
    // was first made with anywhere in the program, which an earlier test may have given.
    bool Value(const std::string& name, T& out) const {
      for (const TValue& v : values) {
        if (strcasecmp(v.name.c_str(), name.c_str()) != 0 || v.bytes.size() < sizeof(T)) continue;
        std::memcpy(&out, v.bytes.data(), sizeof(T));
        return true;
      }
      return false;
    }
  };
  struct TDraw {
    s32 pass = -1;
    u32 key = 0;
    std::string tag;
    std::vector<TPrimitive> primitives;
  };

  DrawRecorder() : mPrevious(gal::gDrawObserver) {
    Current() = this;
    gal::gDrawObserver = &Note;
  }
  ~DrawRecorder() {
    gal::gDrawObserver = mPrevious;
    Current() = nullptr;
  }
  DrawRecorder(const DrawRecorder&) = delete;
  DrawRecorder& operator=(const DrawRecorder&) = delete;

  const std::vector<TDraw>& Draws() const { return mDraws; }
  void Clear() { mDraws.clear(); }
  std::vector<u32> Keys() const {
    std::vector<u32> keys;
    for (const TDraw& d : mDraws) keys.push_back(d.key);
    return keys;
  }
  std::vector<std::string> Tags() const {
    std::vector<std::string> tags;
    for (const TDraw& d : mDraws) tags.push_back(d.tag);
    return tags;
  }

 private:
  static DrawRecorder*& Current() {
    static DrawRecorder* current = nullptr;
    return current;
  }
  // Each value is copied with its property type's size.
  static void Note(const gal::CRenderTarget&, s32 pass, gal::CRenderPrimitive* const* first,
                   gal::CRenderPrimitive* const* last, u32 key, const char* tag) {
    DrawRecorder* self = Current();
    if (!self) return;
    TDraw draw;
    draw.pass = pass;
    draw.key = key;
    draw.tag = tag ? tag : "";
    for (gal::CRenderPrimitive* const* it = first; it != last; ++it) {
      const gal::CRenderPrimitive* p = *it;
      TPrimitive rec;
      rec.primitive = p;
      rec.subMesh = p->GetSubset();
      p->GetIndexRange(rec.first, rec.end);
      rec.local = p->GetLocalParams();
      rec.object = p->GetPrimitiveParams();
      rec.matrix = p->GetTransforms().mObj2World;
      rec.debugOnly = p->IsDebugOnly();
      if (const gal::CParams* block = rec.local) {
        for (u32 slot = 0; slot < block->GetSlotCount(); ++slot) {
          const CPropDef def(block->GetDefinition(slot));
          const u32 size = def.GetType() ? def.GetType()->GetSize() : 0;
          const u8* bytes = static_cast<const u8*>(block->GetRawValue(slot));
          rec.values.push_back(TValue{def.GetName().c_str(), std::vector<u8>(bytes, bytes + (bytes ? size : 0))});
        }
      }
      draw.primitives.push_back(std::move(rec));
    }
    self->mDraws.push_back(std::move(draw));
  }

  gal::TDrawObserver mPrevious;
  std::vector<TDraw> mDraws;
};

}  // namespace qoz::test
