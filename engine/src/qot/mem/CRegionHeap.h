#pragma once
// A private heap: boundary-tagged chunks with segregated free lists, carved from regions taken from
// the platform heap. The first region holds the heap's own record and keeps the requested capacity;
// the heap grows by further regions when that is full and returns them once they are empty again.
// Nothing here is locked.
#include <cstddef>

#include "qot/types.h"

namespace qoz::qot::mem {

class CRegionHeap {
 public:
  struct TSummary {
    std::size_t inUse;         // bytes of chunks in use
    std::size_t freeBytes;     // bytes of free chunks
    std::size_t maxInUse;      // the highest inUse so far
    std::size_t freeChunks;    // number of free chunks
    std::size_t footprint;     // bytes taken from the platform heap
    std::size_t maxFootprint;  // the highest footprint so far
  };

  // Returns false to stop the walk.
  using TChunkVisitor = bool (*)(void* block, std::size_t usable, bool used, void* context);

  // Null when the platform heap cannot give the first region.
  static CRegionHeap* Create(std::size_t capacity);
  // Releases every region and so every block still in the heap.
  static void Destroy(CRegionHeap* heap);

  void* Malloc(std::size_t bytes);
  // alignment is rounded up to a power of two.
  void* Memalign(std::size_t alignment, std::size_t bytes);
  // Null block: Malloc; size 0: Free and null; on failure the old block is left as it was.
  void* Realloc(void* block, std::size_t bytes);
  void Free(void* block);

  static std::size_t UsableSize(const void* block);
  // Whether the word in front of `block` reads as the header of a chunk in use: true for every block
  // this heap hands out, false for an address whose preceding word has its lowest bit clear.
  static bool IsChunkInUse(const void* block);

  TSummary GetSummary() const;
  // Visits chunks region by region, in address order inside a region; returns the number visited.
  u32 Walk(TChunkVisitor visit, void* context, u32 maxChunks) const;
  // Walks every region and free list and checks that they agree with each other and the counters.
  bool Validate() const;

 private:
  struct TChunk;
  struct TRegion;
  static constexpr u32 kBinCount = 256;

  CRegionHeap() = default;
  TChunk* AddRegion(unsigned char* base, std::size_t bytes);
  TChunk* TakeFit(std::size_t size);
  TChunk* CarveTop(std::size_t size);
  TChunk* Grow(std::size_t size);
  void SplitUsed(TChunk* chunk, std::size_t size);
  void ShrinkInPlace(TChunk* chunk, std::size_t size);
  void FreeChunk(TChunk* chunk, std::size_t size);
  void InsertBin(TChunk* chunk, std::size_t size);
  void UnlinkBin(TChunk* chunk);
  bool ReleaseRegionOf(TChunk* chunk);
  void RetireTop();
  TRegion* FirstRegion() const;
  void NoteInUse(std::size_t grown);

  TChunk* mBins[kBinCount] = {};
  u64 mBinMap[kBinCount / 64] = {};
  TChunk* mTop = nullptr;
  std::size_t mTopSize = 0;
  TRegion* mRegions = nullptr;
  std::size_t mInUse = 0;
  std::size_t mMaxInUse = 0;
  std::size_t mFootprint = 0;
  std::size_t mMaxFootprint = 0;
  std::size_t mOverhead = 0;
  std::size_t mBinnedChunks = 0;
};

}  // namespace qoz::qot::mem
