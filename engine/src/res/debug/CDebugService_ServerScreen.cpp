#include "qot/debug/CDebugService_ServerScreen.h"

#include "qot/bindings/TryTableValue.h"
#include "qot/bindings/qotBB.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz::qot::dbg {

CDebugService_ServerScreen::~CDebugService_ServerScreen() { CDebugService_ServerScreen::Detach(); }

bool CDebugService_ServerScreen::Init(CDebugMgr* manager) {
  Detach();
  if (!CDebugService_Server::Attach(manager, HashStringNS("Screen"), false)) {
    Detach();
    return false;
  }
  mInitialised = true;
  mFrame = 0;
  mPhase = 0;
  mLastFrames = mLastBytes = mFrames = mBytes = 0;
  mDrawTraza = false;
  mCompress = false;
  mMatrix = 0;
  mNumBlocksX = mNumBlocksY = kDefaultBlocks;
  mMultiCast = GetMsgDesc("MsgPruebaMultiCast", nullptr);
  mScreenInfoMsg = GetMsgDesc("MsgScreenInfo", nullptr);
  mScreenMsg = GetMsgDesc("MsgScreen", nullptr);
  mScreenInfoReceived = RegisterRawHandler(
      "MsgScreenInfoRecieved", TRawHandler(this, &CDebugService_ServerScreen::OnScreenInfoReceived));
  mMaxMili = kDefaultMaxMili;
  mCaptureTimer.Start(mMaxMili, 0);
  mStatsTimer.Start(1000, 0);
  // A source installed before (the engine's, say) stays; its grid takes the defaults again.
  if (mCapture) {
    const TScreenCaptureSource source = mCapture;
    mCapture = TScreenCaptureSource();
    SetCaptureSource(source);
  }
  return true;
}

void CDebugService_ServerScreen::Detach() {
  if (mInitialised) {
    mInitialised = false;
    mCapture = TScreenCaptureSource();
    FreeFrame();
    mClients.clear();
    FreeBuffers();
    UnregisterRawHandler(mScreenInfoReceived,
                         TRawHandler(this, &CDebugService_ServerScreen::OnScreenInfoReceived));
    mScreenInfoReceived = mScreenInfoMsg = mScreenMsg = mMultiCast = qotNetMsgDesc();
  }
  CDebugService_Server::Detach();
}

void CDebugService_ServerScreen::FreeFrame() {
  if (mFramePixels) mem::Free(mFramePixels, nullptr);
  mFramePixels = nullptr;
}

void CDebugService_ServerScreen::FreeBuffers() {
  if (mZip) cfg::DestroyObject(0, mZip);
  mZip = nullptr;
  if (mCompressed) cfg::DestroyObject(0, mCompressed);
  mCompressed = nullptr;
  if (mBlock) mem::Free(mBlock, nullptr);
  mBlock = nullptr;
  if (mMessage) mem::Free(mMessage, nullptr);
  mMessage = nullptr;
  mMessageCapacity = 0;
  mBlockBytes = 0;
  mInfo = TScreenInfo();
}

void CDebugService_ServerScreen::SetCaptureSource(const TScreenCaptureSource& source) {
  if (!source) return;
  mCapture = source;
  FreeFrame();
  TScreenFrameDesc desc;
  mCapture(mFramePixels, desc);
  FreeFrame();
  if (!desc.mWidth || !desc.mHeight) return;
  FreeBuffers();
  mInfo.mWidth = desc.mWidth;
  mInfo.mHeight = desc.mHeight;
  mInfo.mFrameBytes = u32(desc.mWidth) * desc.mHeight * 3;
  sal::SPrintf(mInfo.mFormat, s32(sizeof mInfo.mFormat), "%s", "R8G8B8");
  mInfo.mBlocksX = mNumBlocksX;
  mInfo.mBlocksY = mNumBlocksY;
  if (mInfo.mBlocksX == 0 || mInfo.mWidth % mInfo.mBlocksX != 0) mInfo.mBlocksX = 1;
  if (mInfo.mBlocksY == 0 || mInfo.mHeight % mInfo.mBlocksY != 0) mInfo.mBlocksY = 1;
  mBlockBytes = u32(mInfo.mWidth / mInfo.mBlocksX) * u32(mInfo.mHeight / mInfo.mBlocksY) * 3;
  mBlock = static_cast<u8*>(mem::Alloc(mBlockBytes, 0, nullptr));
  mMessageCapacity = mBlockBytes + kScreenBlockHeaderBytes;
  mMessage = static_cast<u8*>(mem::Alloc(mMessageCapacity, 0, nullptr));
  mCompressed = cfg::CreateObject<CDynamicMemOutputStream>(0, cfg::TMemoryMonitorInfo(), mBlockBytes);
  // Level 0 of the stream is zlib's fastest, 1.
  mZip = mCompressed ? cfg::CreateObject<CCompressedOutputStream>(0, cfg::TMemoryMonitorInfo(), mCompressed, u32(kCompressionFast),
                                                                  u32(kCompressionZlib))
                     : nullptr;
  if (!mBlock || !mMessage || !mCompressed || !mZip) {
    // Out of memory: no stream rather than a half-made one.
    FreeBuffers();
    mCapture = TScreenCaptureSource();
  }
}

void CDebugService_ServerScreen::Configure(const resLock& params) {
  mCompress = params.DictFind("ComprimirBloques").AsUInt(mCompress ? 1 : 0) != 0;
  mMatrix = params.DictFind("MatrixBloques").AsUInt(mMatrix);
  mNumBlocksX = u16(params.DictFind("NumBlocksX").AsUInt(mNumBlocksX));
  mNumBlocksY = u16(params.DictFind("NumBlocksY").AsUInt(mNumBlocksY));
  mMaxMili = s32(params.DictFind("MaxMili").AsUInt(u32(mMaxMili)));
  mDrawTraza = params.DictFind("DrawTraza").AsUInt(mDrawTraza ? 1 : 0) != 0;
  mCaptureTimer.Start(mMaxMili, 0);
}

void CDebugService_ServerScreen::SetMaxMili(s32 ms) {
  mMaxMili = ms;
  mCaptureTimer.Start(mMaxMili, 0);
}

void CDebugService_ServerScreen::OnSubscribed(qotNetConnection& connection) {
  TScreenSendInfo client;
  client.mConnection = connection;
  mClients.push_back(client);
  u8 info[kScreenInfoBytes];
  mInfo.Write(info);
  SendRaw(mScreenInfoMsg, info, s32(kScreenInfoBytes), connection, 0);
}

void CDebugService_ServerScreen::RemoveSubscriber(const qotNetConnection& connection) {
  // Every entry of the connection: one subscribed twice would otherwise leave an entry that counts
  // blocks sent to nobody for as long as the server runs.
  for (u32 i = mClients.size(); i-- > 0;)
    if (mClients[i].mConnection == connection) mClients.erase(mClients.begin() + i);
  CDebugService_Server::RemoveSubscriber(connection);
}

void CDebugService_ServerScreen::SetEnabled(bool enabled) {
  // Disabling forgets the subscribers, so their entries go too.
  if (!enabled) mClients.clear();
  CDebugService_Server::SetEnabled(enabled);
}

void CDebugService_ServerScreen::OnScreenInfoReceived(qotNetConnection& from, const u8*, s32) {
  for (TScreenSendInfo& client : mClients)
    if (client.mConnection == from) client.mReady = true;
}

bool CDebugService_ServerScreen::AnyReady() const {
  for (const TScreenSendInfo& client : mClients)
    if (client.mReady) return true;
  return false;
}

void CDebugService_ServerScreen::EndStatisticsPeriod() {
  mLastFrames = mFrames;
  mLastBytes = mBytes;
  mFrames = mBytes = 0;
  mStatsTimer.Restart();
}

void CDebugService_ServerScreen::Update() {
  if (!mInitialised) return;
  if (mCaptureTimer.HasExpired()) {
    CaptureAndSend();
    mCaptureTimer.Restart();
  }
  if (mStatsTimer.HasExpired()) EndStatisticsPeriod();
}

void CDebugService_ServerScreen::CaptureAndSend() {
  if (!AnyReady() || !mCapture) return;
  FreeFrame();
  TScreenFrameDesc desc;
  mCapture(mFramePixels, desc);
  // A frame of another size than the grid was made for (or none at all) sends nothing.
  const bool fits = desc.mWidth && desc.mHeight && desc.mWidth == mInfo.mWidth && desc.mHeight == mInfo.mHeight &&
                    mFramePixels && mBlock && desc.mBytes >= u32(desc.mWidth) * desc.mHeight * 4;
  if (fits) {
    for (u32 bx = 0; bx < mInfo.mBlocksX && mBlock; ++bx)
      for (u32 by = 0; by < mInfo.mBlocksY && mBlock; ++by) SendBlock(bx, by);
    AdvanceFrame();
  }
  ++mFrames;
}

void CDebugService_ServerScreen::AdvanceFrame() {
  ++mFrame;
  const u32 next = u32(mPhase) + 1;
  mPhase = next >= mMatrix * mMatrix ? 0 : u8(next);
}

s32 CDebugService_ServerScreen::BuildBlock(const u8* pixels, u32 bx, u32 by) {
  if (!pixels || !mBlock || bx >= mInfo.mBlocksX || by >= mInfo.mBlocksY) return 0;
  const u32 width = mInfo.mWidth;
  const u32 bw = width / mInfo.mBlocksX;
  const u32 bh = mInfo.mHeight / mInfo.mBlocksY;
  TScreenBlockHeader header;
  header.mFrame = mFrame;
  header.mColumn = u16(bx);
  header.mRow = u16(by);
  const u32 step = GetScreenMatrixStep(mMatrix);
  u32 r0 = 0, c0 = 0;
  if (step > 1) {
    header.mFlags |= step == 2 ? eScreenBlock_Sub2 : eScreenBlock_Sub3;
    header.mPhase = mPhase;
    if (!GetScreenPhaseOffset(step, mPhase, r0, c0)) r0 = bh;
  }
  // The block's pixels of this phase, red, green and blue of each, rows in order.
  u8* out = mBlock;
  if (r0 < bh && c0 < bw) {
    for (u32 r = r0; r < bh; r += step) {
      const u8* in = pixels + (u64(by * bh + r) * width + bx * bw + c0) * 4;
      for (u32 c = c0; c < bw; c += step, in += 4 * step) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out += 3;
      }
    }
  }
  u32 length = u32(out - mBlock);
  header.mDataSize = length;
  const u8* data = mBlock;
  if (mCompress) {
    header.mFlags |= eScreenBlock_Compressed;
    mCompressed->mSize = 0;
    if (length) mZip->Write(mBlock, length);
    mZip->Finish();
    data = mCompressed->mData;
    length = mCompressed->mSize;
  }
  if (kScreenBlockHeaderBytes + length > mMessageCapacity) {
    u8* larger = static_cast<u8*>(mem::Alloc(kScreenBlockHeaderBytes + length, 0, nullptr));
    if (!larger) return 0;
    mem::Free(mMessage, nullptr);
    mMessage = larger;
    mMessageCapacity = kScreenBlockHeaderBytes + length;
  }
  header.Write(mMessage);
  if (length) sal::MemCopy(mMessage + kScreenBlockHeaderBytes, data, length);
  return s32(kScreenBlockHeaderBytes + length);
}

void CDebugService_ServerScreen::SendBlock(u32 bx, u32 by) {
  const s32 size = BuildBlock(mFramePixels, bx, by);
  if (size <= 0) return;
  // A send can close a connection and so remove its entry: walk by index, checking each time.
  for (u32 i = 0; i < mClients.size() && mMessage; ++i) {
    if (!mClients[i].mReady) continue;
    const qotNetConnection connection = mClients[i].mConnection;
    SendRaw(mScreenMsg, mMessage, size, connection, 1);
    mBytes += size;
  }
}

bool CDebugService_ServerScreen::FillProperties(CPropTable& table) {
  namespace bp = qot::bindingparams;
  table.Add<bool>(HashStringNS("DrawTraza"), mDrawTraza);
  table.Add<bool>(HashStringNS("ComprimirBloques"), mCompress);
  qotBB matrix = qotBB_Value<unsigned int>(mMatrix, false, NoEditor_BPU, Modal_BPU);
  matrix.GetTable().Add<HashStringNS>(bp::EditorName::Name(), GetEditorName_BPU(RangedIntegralEditor_BPU));
  matrix.GetTable().Add<unsigned int>(bp::RangeMin::Name(), 1u);
  matrix.GetTable().Add<unsigned int>(bp::RangeMax::Name(), 3u);
  matrix.GetTable().Add<HashStringNS>(bp::EditorStyle::Name(), GetEditorStyleName_BPU(DropDown_BPU));
  table.Add<qotBindedProperty>(HashStringNS("MatrixBloques"), qotBindedProperty(matrix.GetTable()));
  qotBB maxMili = qotBB_Value<int>(mMaxMili, false, NoEditor_BPU, Modal_BPU);
  maxMili.GetTable().Add<HashStringNS>(bp::EditorName::Name(), GetEditorName_BPU(RangedIntegralEditor_BPU));
  maxMili.GetTable().Add<int>(bp::RangeMin::Name(), 0);
  maxMili.GetTable().Add<int>(bp::RangeMax::Name(), 1000);
  maxMili.GetTable().Add<HashStringNS>(bp::EditorStyle::Name(), GetEditorStyleName_BPU(DropDown_BPU));
  table.Add<qotBindedProperty>(HashStringNS("MaxMili"), qotBindedProperty(maxMili.GetTable()));
  return true;
}

bool CDebugService_ServerScreen::ApplyProperties(const CPropTable& table) {
  TryGetTableValue<bool>(table, HashStringNS("DrawTraza"), mDrawTraza);
  TryGetTableValue<bool>(table, HashStringNS("ComprimirBloques"), mCompress);
  TryGetTableValue<unsigned int>(table, HashStringNS("MatrixBloques"), mMatrix);
  s32 maxMili = mMaxMili;
  TryGetTableValue<int>(table, HashStringNS("MaxMili"), maxMili);
  if (maxMili != mMaxMili) SetMaxMili(maxMili);
  return true;
}

}  // namespace qoz::qot::dbg
