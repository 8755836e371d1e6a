#include "gal/CShaderSource.h"

#include <cstring>

#include "gal/gles20/gles20.h"
#include "qot/hash/murmur3.h"
#include "qot/mem/CreateObjects.h"
#include "qot/dtl/vector.h"
#include "qot/mem/memory.h"

namespace qoz::gal {

namespace {

template <class T>
dtl::vector<T*>& Live() {
  static dtl::vector<T*> live;
  return live;
}

template <class T>
void Forget(T* item) {
  dtl::vector<T*>& live = Live<T>();
  for (u32 i = 0; i < live.size(); ++i)
    if (live[i] == item) {
      live.erase_unordered(live.begin() + i);
      break;
    }
  // The list lives for the program; with its last entry gone its memory goes back before the
  // engine's heap does.
  if (live.empty()) live.free_mem();
}

template <class T>
dtl::CRefPtr<T> FindOrCreateSource(const char* source, u32 length) {
  if (!source || length == 0) return dtl::CRefPtr<T>();
  const qot::THashValue<4> hash = CShaderSource::HashSource(source, length);
  for (T* existing : Live<T>())
    if (existing->Matches(hash, source, length)) return dtl::CRefPtr<T>(existing);
  T* created = cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), source, length, hash);
  if (created && !created->GetSource()) {
    cfg::DestroyObject(0, created);
    created = nullptr;
  }
  if (created) Live<T>().push_back(created);
  return dtl::CRefPtr<T>(created);
}

}  // namespace

qot::THashValue<4> CShaderSource::HashSource(const char* source, u32 length) {
  qot::Murmur3 murmur;
  murmur.Update(source, length);
  qot::THashValue<4> hash;
  murmur.Final(hash);
  return hash;
}

CShaderSource::CShaderSource(bool pixel, const char* source, u32 length, const qot::THashValue<4>& hash)
    : mHash(hash), mPixel(pixel ? 1 : 0) {
  mSource = static_cast<char*>(qot::mem::Alloc(length, 0, nullptr));
  if (!mSource) return;
  std::memcpy(mSource, source, length);
  mLength = length;
}

CShaderSource::~CShaderSource() {
  mShader.Release();
  if (mSource) qot::mem::Free(mSource, nullptr);
}

bool CShaderSource::Matches(const qot::THashValue<4>& hash, const char* source, u32 length) const {
  return mHash == hash && mLength == length && std::memcmp(mSource, source, length) == 0;
}

int CShaderSource::Compile() {
  if (!mShader.IsEmpty()) return 1;
  if (mFailed) return 0;
  const char* replacement = nullptr;
  u32 replacementLength = 0;
  const int prepared = mPixel ? gles20::PreparePixelShaderSource(mSource, replacement, replacementLength)
                              : gles20::PrepareVertexShaderSource(mSource, replacement, replacementLength);
  mReplacement = replacement;
  mReplacementLength = replacementLength;
  const char* text = replacement ? replacement : mSource;
  const u32 length = replacement ? replacementLength : mLength;
  int ok = 0;
  if (prepared == 1)
    ok = mPixel ? gles20::CreatePixelShader(text, length, mShader) : gles20::CreateVertexShader(text, length, mShader);
  if (!ok) {
    mShader.Clear();
    mFailed = 1;
  }
  return ok ? 1 : 0;
}

CPixelProgram::CPixelProgram(const char* source, u32 length, const qot::THashValue<4>& hash)
    : CShaderSource(true, source, length, hash) {}
CPixelProgram::~CPixelProgram() { Forget<CPixelProgram>(this); }
CPixelProgram::TRef CPixelProgram::FindOrCreate(const char* source, u32 length) {
  return FindOrCreateSource<CPixelProgram>(source, length);
}
u32 CPixelProgram::GetLiveCount() { return Live<CPixelProgram>().size(); }

CVertexProgram::CVertexProgram(const char* source, u32 length, const qot::THashValue<4>& hash)
    : CShaderSource(false, source, length, hash) {}
CVertexProgram::~CVertexProgram() { Forget<CVertexProgram>(this); }
CVertexProgram::TRef CVertexProgram::FindOrCreate(const char* source, u32 length) {
  return FindOrCreateSource<CVertexProgram>(source, length);
}
u32 CVertexProgram::GetLiveCount() { return Live<CVertexProgram>().size(); }

}  // namespace qoz::gal
