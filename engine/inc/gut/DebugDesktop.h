#pragma once
// The debug desktop: a small tree of controls drawn over the frame with the engine-wide debug drawer,
// taking key and pointer events before the tool that shows it. One per process, reached through the
// non-owning handle qotDesktop. It lives with the engine object (which creates it once the debug
// drawer is registered and destroys it at shutdown) because drawing it needs the graphics module.
#include "gfx/api/DebugDrawer.h"
#include "numeric/GVec.h"
#include "qot/dtl/svector.h"
#include "qot/input/TInputEvent.h"

namespace qoz::qot::dbg::dsk {

using TEvent = qot::input::TInputEvent;
using TColor = GColor<float>;

class ICtrl {
 public:
  enum EStyle : s32 { kStyleFocusFrame = 1, kStyleAbsorb = 2 };
  enum EFlag : s32 { kFlagVisible = 1, kFlagEnabled = 2 };
  enum EChange : s32 { kChangeMoved = 2, kChangeResized = 4 };

  virtual ~ICtrl() = default;
  virtual int SetStyle(int style);
  virtual int SetPosition(float x, float y);
  virtual int SetSize(float w, float h);
  virtual void SetColor(float r, float g, float b, float a);
  virtual int GetStyle() const { return mStyle; }
  virtual GVec2<float> GetPosition() const { return mPosition; }
  virtual GVec2<float> GetAbsolutePosition() const;
  virtual GVec2<float> GetSize() const { return mSize; }
  virtual GVec2<float> GetPreferredSize() const { return mSize; }
  virtual TColor GetColor() const { return mColor; }
  virtual int SetParent(ICtrl* parent);
  virtual int AddChild(ICtrl*) { return 0; }
  virtual int RemoveChild(ICtrl*) { return 0; }
  virtual int SetNext(ICtrl* next);
  virtual ICtrl* GetParent() const { return mParent; }
  virtual ICtrl* GetFirstChild() const { return nullptr; }
  virtual ICtrl* GetNext() const { return mNext; }
  virtual int Unlink();
  virtual int OnChildChanged(ICtrl*, int) { return 0; }
  virtual int SetFocus();
  virtual void KillFocus() { mFocused = 0; }
  virtual bool HasFocus() const { return mFocused != 0; }
  virtual bool IsVisible() const { return (mFlags & kFlagVisible) != 0; }
  virtual void SetVisible(bool visible);
  virtual bool IsEnabled() const { return (mFlags & kFlagEnabled) != 0; }
  virtual void SetEnabled(bool enabled);
  virtual int OnKeyEvent(const TEvent& event);
  virtual int OnMouseEvent(const TEvent& event);
  virtual int Update(double dt);
  virtual int Draw(const gfxDebugDrawer& dd);
  virtual int OnKeyDown(int, const TEvent&) { return 0; }
  virtual int OnKeyUp(int, const TEvent&) { return 0; }
  virtual int OnMouseDown(float, float, int, const TEvent&) { return 0; }
  virtual int OnMouseUp(float, float, int, const TEvent&) { return 0; }
  virtual int OnMouseMove(float, float, const TEvent&) { return 0; }

 protected:
  // The control's own key and pointer handling, below any child.
  int OwnKeyEvent(const TEvent& event);
  int OwnMouseEvent(const TEvent& event);
  // The focus frame and the background.
  void DrawFrameAndBackground(const gfxDebugDrawer& dd) const;

  s32 mStyle = kStyleAbsorb;
  GVec2<float> mPosition{0.0f, 0.0f};
  GVec2<float> mSize{0.0f, 0.0f};
  TColor mColor{1, 1, 1, 1};
  u8 mFocused = 0;
  s32 mFlags = kFlagVisible | kFlagEnabled;
  ICtrl* mParent = nullptr;
  ICtrl* mNext = nullptr;
};

class CContainerCtrl : public ICtrl {
 public:
  ~CContainerCtrl() override;
  int AddChild(ICtrl* child) override;
  int RemoveChild(ICtrl* child) override;
  ICtrl* GetFirstChild() const override { return mFirstChild; }
  void KillFocus() override;
  int OnKeyEvent(const TEvent& event) override;
  int OnMouseEvent(const TEvent& event) override;
  int Update(double dt) override;
  int Draw(const gfxDebugDrawer& dd) override;
  ICtrl* GetFocusedChild() const { return mFocusedChild; }

 protected:
  void DrawChildren(const gfxDebugDrawer& dd);

  ICtrl* mFirstChild = nullptr;
  ICtrl* mFocusedChild = nullptr;
  u8 mOwnsChildren = 0;
  // Passes over the children under way: a removal asked from a child's callback is refused, so the
  // pass neither ends early nor follows a child that left the list.
  u8 mPasses = 0;

  struct TPass {
    explicit TPass(CContainerCtrl& c) : container(c) { ++container.mPasses; }
    ~TPass() { --container.mPasses; }
    CContainerCtrl& container;
  };
};

class CButtonCtrl : public ICtrl {
 public:
  static constexpr s32 kTextCapacity = 64;
  explicit CButtonCtrl(const char* text = nullptr);
  // A text that does not fit is cut to the buffer, its length with it.
  void SetText(const char* text);
  const char* GetText() const { return mText; }
  s32 GetTextLength() const { return mTextLength; }
  GVec2<float> GetPreferredSize() const override;
  int OnKeyEvent(const TEvent& event) override { return OwnKeyEvent(event); }
  int OnMouseEvent(const TEvent& event) override { return OwnMouseEvent(event); }
  int Update(double) override { return IsEnabled() ? 1 : 0; }
  int Draw(const gfxDebugDrawer& dd) override;

 private:
  s32 mTextLength = 0;
  char mText[kTextCapacity] = {};
  TColor mTextColor{1, 1, 1, 1};
  float mCharWidth = 10.0f, mCharHeight = 16.0f;
};

class CDesktopCtrl;

class CMinimizedWidgetContainerCtrl : public CContainerCtrl {
 public:
  CMinimizedWidgetContainerCtrl();
  ~CMinimizedWidgetContainerCtrl() override;
  int SetSize(float w, float h) override;
  int OnChildChanged(ICtrl*, int what) override { return (what & (kChangeMoved | kChangeResized)) ? 1 : 0; }
  int Update(double dt) override;
  virtual void Relayout();
  virtual void OnResized() {}
  const CButtonCtrl& GetTitle() const { return mTitle; }

 private:
  struct TMinimizedEntry;
  float mMargins[4] = {0, 0, 0, 0};
  float mSpacing = 3.0f;
  CButtonCtrl mTitle;
  dtl::svector<CButtonCtrl*> mMinimized;
  dtl::svector<CButtonCtrl*> mButtons;
};

class CDesktopCtrl : public CContainerCtrl {
 public:
  explicit CDesktopCtrl(const gfxDebugDrawer* dd);
  ~CDesktopCtrl() override;
  int SetParent(ICtrl*) override { return 0; }
  int SetNext(ICtrl*) override { return 0; }
  int OnMouseEvent(const TEvent& event) override;
  int Update(double dt) override;
  int Draw(const gfxDebugDrawer& dd) override;
  const gfxDebugDrawer* GetDebugDraw() const { return mDebugDraw; }
  CMinimizedWidgetContainerCtrl* GetMinimized() const { return mMinimized; }

 private:
  const gfxDebugDrawer* mDebugDraw;
  s32 mPrimaryButton = 0;
  CMinimizedWidgetContainerCtrl* mMinimized = nullptr;
};

// The (x, y) of a pointer event and its button word; zeros for other events.
void PointerOf(const TEvent& event, float& x, float& y, s32& buttons, s32& action);

}  // namespace qoz::qot::dbg::dsk

namespace qoz {

class qotDesktop {
 public:
  qotDesktop() = default;
  // The process-wide desktop, made on the first call once the debug drawer exists, and made again
  // when the debug drawer is another than the one it draws through.
  static void Get(qotDesktop& out);
  // Destroys the process-wide desktop when it draws through the drawer given, which is going away.
  static void ForgetDrawer(const gfxDebugDrawer* drawer);
  // Destroys the desktop this handle holds and empties the process-wide reference with it; a handle
  // whose desktop was destroyed through another handle answers 0 and forgets it.
  int Destroy();
  bool IsEmpty() const { return Live() == nullptr; }
  qot::dbg::dsk::CDesktopCtrl* GetCtrl() const { return Live(); }
  void SetRect(const GVec2<float>& position, const GVec2<float>& size) const;
  void SetColor(const GColor<float>& colour) const;
  int OnKeyEvent(const qot::input::TInputEvent& event) const;
  int OnMouseEvent(const qot::input::TInputEvent& event) const;
  int Update(double dt) const;
  void Draw() const;

 private:
  // A copy kept past the desktop's destruction (through another handle) must not reach it.
  qot::dbg::dsk::CDesktopCtrl* Live() const;

  qot::dbg::dsk::CDesktopCtrl* mDesktop = nullptr;
};

}  // namespace qoz
