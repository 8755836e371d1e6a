#pragma once
// Shader sources shared by their bytes: every program whose fragment (or vertex) source is the same
// text holds the same pixel (or vertex) program, compiled once on first use.
#include "qot/dtl/CRefPtr.h"
#include "qot/hash/THashValue.h"
#include "sal/Handle.h"

namespace qoz::gal {

class CShaderSource : public dtl::CRefCount {
 public:
  // 1 when the shader exists or was compiled now; 0 when compilation failed (every later call too).
  int Compile();

  const char* GetSource() const { return mSource; }
  // Bytes of the source as given (a text's terminating zero included).
  u32 GetLength() const { return mLength; }
  const sal::Handle& GetShader() const { return mShader; }
  const qot::THashValue<4>& GetHash() const { return mHash; }
  bool IsPixel() const { return mPixel != 0; }
  bool Matches(const qot::THashValue<4>& hash, const char* source, u32 length) const;

  static qot::THashValue<4> HashSource(const char* source, u32 length);

 protected:
  CShaderSource(bool pixel, const char* source, u32 length, const qot::THashValue<4>& hash);
  ~CShaderSource() override;

  char* mSource = nullptr;
  u32 mLength = 0;
  sal::Handle mShader;
  const char* mReplacement = nullptr;
  u32 mReplacementLength = 0;
  qot::THashValue<4> mHash;
  u8 mPixel;
  u8 mFailed = 0;
};

class CPixelProgram : public CShaderSource {
 public:
  using TRef = dtl::CRefPtr<CPixelProgram>;
  static TRef FindOrCreate(const char* source, u32 length);
  static u32 GetLiveCount();

  CPixelProgram(const char* source, u32 length, const qot::THashValue<4>& hash);
  ~CPixelProgram() override;
};

class CVertexProgram : public CShaderSource {
 public:
  using TRef = dtl::CRefPtr<CVertexProgram>;
  static TRef FindOrCreate(const char* source, u32 length);
  static u32 GetLiveCount();

  CVertexProgram(const char* source, u32 length, const qot::THashValue<4>& hash);
  ~CVertexProgram() override;
};

}  // namespace qoz::gal
