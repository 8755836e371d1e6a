// The windowed back end: an SDL2 window with an OpenGL ES 2.0 context. Window focus and
// minimising become the application's activation and background changes; the mouse and touch
// screens become touches; SDL game controllers become the view's gamepads.
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sal/gl_context.h"
#include "sal/input/text_input.h"
#include "shell/AppMain.h"
#include "shell/GLView.h"
#include "shell/RefreshPacer.h"
#include "shell/ShellRun.h"

namespace qoz::sal {
namespace {

// The mouse stands for one finger; its identity is this object's address.
const char kMouseTouch = 0;

// A trigger pulled past half-way counts as pressed.
constexpr Sint16 kTriggerThreshold = 16384;

// The keyboard as the key table knows it: Enter and Space are OK, Escape and Backspace go back, the
// arrows move, F1 and F2 are the soft keys, P and Pause pause; F3 (the graphics debug mode), F4 (the
// physics debug mode) and F5 to F12 are developer keys, and so are the graphics debug mode's '6', '.'
// and '=', the indicators' ';' and '<' (',' where '<' is its shifted face), and the fly camera's keypad digits, Page Up, Page Down and
// Shift (the key table of docs/developer-services.md).
struct TKeyMapping {
  SDL_Keycode sdl;
  s32 key;
  bool developer;
  // A key that types a character: a text field that edits keeps it, developer key or not.
  bool character = false;
};
constexpr TKeyMapping kKeys[] = {
    {SDLK_RETURN, 16, false}, {SDLK_KP_ENTER, 16, false}, {SDLK_SPACE, 16, false}, {SDLK_ESCAPE, 24, false},
    {SDLK_BACKSPACE, 24, false}, {SDLK_AC_BACK, 24, false}, {SDLK_LEFT, 14, false}, {SDLK_RIGHT, 15, false},
    {SDLK_F1, 19, false}, {SDLK_F2, 20, false}, {SDLK_p, 80, false}, {SDLK_PAUSE, 80, false},
    {SDLK_F3, 31, true}, {SDLK_F4, 32, true},
    {SDLK_6, 54, true, true}, {SDLK_PERIOD, 46, true, true}, {SDLK_EQUALS, 61, true, true},
    // The fly camera's codes are the keypad's digits (0 and 1 sink and rise, 5 boosts, 2 and 8, 4 and
    // 6, 7 and 9 turn about x, y and z); Page Down, Page Up and Shift stand in for 0, 1 and 5.
    {SDLK_KP_0, 0, true, true}, {SDLK_KP_1, 1, true, true}, {SDLK_KP_2, 2, true, true}, {SDLK_KP_4, 4, true, true},
    {SDLK_KP_5, 5, true, true}, {SDLK_KP_6, 6, true, true}, {SDLK_KP_7, 7, true, true}, {SDLK_KP_8, 8, true, true},
    {SDLK_KP_9, 9, true, true}, {SDLK_PAGEDOWN, 0, true}, {SDLK_PAGEUP, 1, true}, {SDLK_LSHIFT, 5, true},
    {SDLK_RSHIFT, 5, true},
    {SDLK_F5, 36, true}, {SDLK_F6, 37, true}, {SDLK_F7, 38, true}, {SDLK_F8, 39, true}, {SDLK_F9, 40, true},
    // F10 steps the paused scheduler the short step, F11 pauses it (and shows the multiplayer
    // developer screen), F12 is the party's developer key 33; ';', '<' and '=' show the
    // notifications' indicators.
    {SDLK_F10, 41, true}, {SDLK_F11, 35, true}, {SDLK_F12, 33, true},
    {SDLK_SEMICOLON, 59, true, true}, {SDLK_LESS, 60, true, true}, {SDLK_COMMA, 60, true, true},
    // In a match: W A S D and the up and down arrows move, C crouches, R reloads, E swaps the weapon,
    // G uses the gadget, Delete gives up the life, I J K L look about. In the shop, Q and E step
    // through an item's skins and R offers it for rent (the screen's own buttons take the codes).
    {SDLK_w, 44, false}, {SDLK_s, 54, false}, {SDLK_a, 53, false}, {SDLK_d, 55, false}, {SDLK_UP, 12, false},
    {SDLK_DOWN, 13, false}, {SDLK_c, 63, false}, {SDLK_r, 46, false}, {SDLK_e, 43, false}, {SDLK_g, 57, false},
    {SDLK_DELETE, 60, false}, {SDLK_l, 66, false}, {SDLK_j, 68, false}, {SDLK_i, 58, false}, {SDLK_k, 67, false},
    {SDLK_q, 45, false},
};

const TKeyMapping* FindKey(SDL_Keycode sdl) {
  for (const TKeyMapping& k : kKeys)
    if (k.sdl == sdl) return &k;
  return nullptr;
}

// The keys a text field edits with while it has the keyboard; -1 for the others.
s32 EditKeyOf(SDL_Keycode sdl) {
  switch (sdl) {
    case SDLK_BACKSPACE: return input::kEditBackspace;
    case SDLK_DELETE: return input::kEditDelete;
    case SDLK_LEFT: return input::kEditLeft;
    case SDLK_RIGHT: return input::kEditRight;
    case SDLK_HOME: return input::kEditHome;
    case SDLK_END: return input::kEditEnd;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return input::kEditReturn;
    case SDLK_ESCAPE: return input::kEditEscape;
    default: return -1;
  }
}

// While a text field edits, the keyboard is its own: typed keys (P, Space, Backspace) must not pause
// or leave the screen. Return ends the editing and still reaches the game, where it confirms the
// entry; the developer keys that type nothing always do. True when the key goes no further.
bool TakenByTextField(const SDL_KeyboardEvent& key) {
  if (!input::IsTextEntryActive()) return false;
  const TKeyMapping* k = FindKey(key.keysym.sym);
  if (k && k->developer && !k->character) return false;
  const s32 edit = EditKeyOf(key.keysym.sym);
  if (key.type == SDL_KEYDOWN && edit >= 0) input::OnTextEditKey(edit);
  return edit != input::kEditReturn;
}

float AxisValue(Sint16 v) {
  const float f = float(v) / 32767.0f;
  return f < -1.0f ? -1.0f : (f > 1.0f ? 1.0f : f);
}

class CSdlGLContext final : public IGLContext {
 public:
  CSdlGLContext(SDL_Window* window, SDL_GLContext context) : mWindow(window), mContext(context) {}
  bool MakeCurrent() override { return SDL_GL_MakeCurrent(mWindow, mContext) == 0; }
  bool Present() override {
    SDL_GL_SwapWindow(mWindow);
    ++mPresents;
    return true;
  }
  void GetSize(s32& width, s32& height) const override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(mWindow, &w, &h);
    width = w;
    height = h;
  }
  u32 GetScreenFramebuffer() const override { return 0; }
  void* GetProcAddress(const char* name) const override { return name ? SDL_GL_GetProcAddress(name) : nullptr; }
  bool IsWindowed() const override { return true; }
  u64 GetPresents() const { return mPresents; }

 private:
  SDL_Window* mWindow;
  SDL_GLContext mContext;
  u64 mPresents = 0;
};

// SDL falls back to drivers that show nothing when the display cannot be reached, and offers them by
// name ("evdev" is the dummy driver reading the console's input devices); a window there would run
// invisibly for ever.
bool ShowsWindows(const char* driver) {
  if (!driver) return false;
  for (const char* invisible : {"offscreen", "dummy", "evdev"})
    if (std::strcmp(driver, invisible) == 0) return false;
  return true;
}

struct TPad {
  SDL_GameController* mController = nullptr;
  u32 mId = 0;
  bool mLeftTrigger = false;
  bool mRightTrigger = false;
  float mLeft[2] = {0, 0};
  float mRight[2] = {0, 0};
};

class CSdlBackend final : public IShellBackend {
 public:
  explicit CSdlBackend(const TShellConfig& config) : mConfig(config) {}
  ~CSdlBackend() override { Close(); }

  bool StartVideo() {
    // The shell handles SIGINT and SIGTERM itself, through the terminate path.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Touches arrive as touches; the synthetic mouse events SDL would add are not wanted.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      ShellLog("SDL video: %s", SDL_GetError());
      return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!ShowsWindows(driver)) {
      ShellLog("SDL video: the display cannot be reached (SDL offers only its \"%s\" driver)", driver ? driver : "");
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
      return false;
    }
    mVideo = true;
    mControllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return true;
  }

  bool Open() override {
    if (!mVideo && !StartVideo()) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    mWindow = SDL_CreateWindow(mConfig.title ? mConfig.title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               mConfig.width, mConfig.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!mWindow) {
      ShellLog("SDL window: %s", SDL_GetError());
      return false;
    }
    mGL = SDL_GL_CreateContext(mWindow);
    if (!mGL) {
      ShellLog("Failed to create ES context");
    } else {
      mContext = new CSdlGLContext(mWindow, mGL);
      if (!mContext->MakeCurrent()) ShellLog("Failed to set ES context current");
      SDL_GL_SetSwapInterval(1);
      SetMainGLContext(mContext);
    }
    UpdateViewSize();
    // The input method's window goes by the text field, placed in the window's points.
    input::SetTextInputCoordConverter(&ScreenToViewCoords);
    // SDL starts text input with its video: an input method would then take the game's keys for a
    // composition. The keyboard is the game's until a field edits.
    if (!input::IsTextEntryActive()) SDL_StopTextInput();
    mFocused = true;
    mBackground = false;
    mPacer.Start();
    return true;
  }

  void Close() override {
    input::SetTextInputCoordConverter(nullptr);
    for (TPad& pad : mPads) SDL_GameControllerClose(pad.mController);
    mPads.clear();
    if (mContext) {
      mPresentsBefore += mContext->GetPresents();
      if (GetMainGLContext() == mContext) SetMainGLContext(nullptr);
      delete mContext;
      mContext = nullptr;
    }
    if (mGL) {
      SDL_GL_DeleteContext(mGL);
      mGL = nullptr;
    }
    if (mWindow) {
      SDL_DestroyWindow(mWindow);
      mWindow = nullptr;
    }
    if (mControllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (mVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // With nothing of SDL left running, SDL_Quit also lets go of its message-bus connection.
    if ((mControllers || mVideo) && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    mControllers = mVideo = false;
  }

  void PumpEvents(CAppShell& shell, bool& quit) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: quit = true; break;
        case SDL_WINDOWEVENT: OnWindowEvent(shell, e.window, quit); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
          mMouseDown = e.type == SDL_MOUSEBUTTONDOWN;
          Touch(mMouseDown ? ETouchReport_Began : ETouchReport_Ended, float(e.button.x), float(e.button.y),
                &kMouseTouch);
          break;
        case SDL_MOUSEMOTION:
          if (e.motion.which == SDL_TOUCH_MOUSEID || !mMouseDown) break;
          Touch(ETouchReport_Moved, float(e.motion.x), float(e.motion.y), &kMouseTouch);
          break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
          const s32 phase = e.type == SDL_FINGERDOWN ? ETouchReport_Began
                            : e.type == SDL_FINGERUP ? ETouchReport_Ended
                                                     : ETouchReport_Moved;
          const GLViewSize size = ViewSize();
          Touch(phase, e.tfinger.x * float(size.w), e.tfinger.y * float(size.h),
                reinterpret_cast<const void*>(std::uintptr_t(e.tfinger.fingerId) + 1));
          break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          // A text field takes a held key's repeats (a held Backspace deletes on); the game does not.
          if (TakenByTextField(e.key)) break;
          if (e.key.repeat) break;
          if (const TKeyMapping* k = FindKey(e.key.keysym.sym)) PushKeyEvent(k->key, e.type == SDL_KEYDOWN, k->developer);
          break;
        case SDL_TEXTINPUT: input::OnTextTyped(e.text.text); break;
        case SDL_TEXTEDITING: input::OnTextComposition(e.edit.text); break;
        case SDL_CONTROLLERDEVICEADDED: OpenPad(e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: ClosePad(u32(e.cdevice.which)); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: OnPadButton(e.cbutton, e.type == SDL_CONTROLLERBUTTONDOWN); break;
        case SDL_CONTROLLERAXISMOTION: OnPadAxis(e.caxis); break;
        default: break;
      }
    }
    FlushTouches();
  }

  // The engine's main surface presents what it drew; presenting again here would show the undefined
  // back buffer every other time and halve the frame rate under vertical sync.
  void Present() override {}
  u64 GetPresentCount() const override { return mPresentsBefore + (mContext ? mContext->GetPresents() : 0); }

  // A virtual display (Xvfb) or a driver without vertical sync hands the frame back at once.
  void WaitForRefresh() override { mPacer.Wait(); }

  void SetIdleTimerDisabled(bool disabled) override {
    if (disabled) {
      SDL_DisableScreenSaver();
    } else {
      SDL_EnableScreenSaver();
    }
  }

  const char* GetName() const override { return "SDL2 window"; }
  bool IsWindowed() const override { return true; }

 private:
  struct GLViewSize {
    s32 w, h;
  };
  GLViewSize ViewSize() const { return {GetGLView().GetWidth(), GetGLView().GetHeight()}; }

  void UpdateViewSize() {
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(mWindow, &w, &h);
    SDL_GL_GetDrawableSize(mWindow, &dw, &dh);
    CGLView& view = GetGLView();
    view.SetBounds(w, h);
    view.SetScreenScale(w > 0 ? float(dw) / float(w) : 1.0f);
    view.SetRenderScale(1.0f);
  }

  void OnWindowEvent(CAppShell& shell, const SDL_WindowEvent& w, bool& quit) {
    switch (w.event) {
      case SDL_WINDOWEVENT_CLOSE: quit = true; break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!mFocused) {
          mFocused = true;
          shell.OnBecomeActive();
        }
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        if (mFocused) {
          mFocused = false;
          shell.OnResignActive();
        }
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        if (!mBackground) {
          mBackground = true;
          shell.OnEnterBackground();
        }
        break;
      case SDL_WINDOWEVENT_RESTORED:
        if (mBackground) {
          mBackground = false;
          shell.OnEnterForeground();
        }
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED: UpdateViewSize(); break;
      default: break;
    }
  }

  // Touches of one phase reported together go out in one call, as the system's touch sets do.
  void Touch(s32 phase, float x, float y, const void* id) {
    if (mTouchCount && (phase != mTouchPhase || mTouchCount == kTouchBatch)) FlushTouches();
    mTouchPhase = phase;
    mTouches[mTouchCount++] = TTouchPoint{x, y, id};
  }
  void FlushTouches() {
    if (mTouchCount) PushTouchEvent(mTouchPhase, mTouches, mTouchCount);
    mTouchCount = 0;
  }

  TPad* FindPad(u32 id) {
    for (TPad& pad : mPads)
      if (pad.mId == id) return &pad;
    return nullptr;
  }

  void OpenPad(int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    const u32 id = u32(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)));
    if (FindPad(id)) {
      SDL_GameControllerClose(controller);
      return;
    }
    TPad pad;
    pad.mController = controller;
    pad.mId = id;
    mPads.push_back(pad);
    // Every SDL game controller has thumbsticks and triggers: an extended gamepad.
    AddGameController(id, true);
    OnGameControllerConnected();
  }

  void ClosePad(u32 id) {
    for (auto it = mPads.begin(); it != mPads.end(); ++it) {
      if (it->mId != id) continue;
      SDL_GameControllerClose(it->mController);
      mPads.erase(it);
      break;
    }
    RemoveGameController(id);
    OnGameControllerConnected();
  }

  void OnPadButton(const SDL_ControllerButtonEvent& b, bool pressed) {
    const u32 id = u32(b.which);
    TPad* pad = FindPad(id);
    if (!pad) return;
    switch (b.button) {
      case SDL_CONTROLLER_BUTTON_A: OnGamepadButton(id, EGamepadElement_A, pressed, pressed); break;
      case SDL_CONTROLLER_BUTTON_B: OnGamepadButton(id, EGamepadElement_B, pressed, pressed); break;
      case SDL_CONTROLLER_BUTTON_X: OnGamepadButton(id, EGamepadElement_X, pressed, pressed); break;
      case SDL_CONTROLLER_BUTTON_Y: OnGamepadButton(id, EGamepadElement_Y, pressed, pressed); break;
      case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: OnGamepadButton(id, EGamepadElement_LeftShoulder, pressed, pressed); break;
      case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        OnGamepadButton(id, EGamepadElement_RightShoulder, pressed, pressed);
        break;
      case SDL_CONTROLLER_BUTTON_START:
        if (pressed) OnGamepadPause(id);
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_UP:
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: {
        SDL_GameController* c = pad->mController;
        const float x = float(SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) -
                        float(SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
        const float y = float(SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) -
                        float(SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        OnGamepadAxis(id, EGamepadPad_ExtendedDirectionPad, x, y);
        break;
      }
      default: break;
    }
  }

  void OnPadAxis(const SDL_ControllerAxisEvent& a) {
    const u32 id = u32(a.which);
    TPad* pad = FindPad(id);
    if (!pad) return;
    // SDL's vertical axes grow downwards; the handlers take up as positive.
    switch (a.axis) {
      case SDL_CONTROLLER_AXIS_LEFTX: pad->mLeft[0] = AxisValue(a.value); break;
      case SDL_CONTROLLER_AXIS_LEFTY: pad->mLeft[1] = -AxisValue(a.value); break;
      case SDL_CONTROLLER_AXIS_RIGHTX: pad->mRight[0] = AxisValue(a.value); break;
      case SDL_CONTROLLER_AXIS_RIGHTY: pad->mRight[1] = -AxisValue(a.value); break;
      case SDL_CONTROLLER_AXIS_TRIGGERLEFT: Trigger(*pad, pad->mLeftTrigger, EGamepadElement_LeftTrigger, a.value); return;
      case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        Trigger(*pad, pad->mRightTrigger, EGamepadElement_RightTrigger, a.value);
        return;
      default: return;
    }
    const bool left = a.axis == SDL_CONTROLLER_AXIS_LEFTX || a.axis == SDL_CONTROLLER_AXIS_LEFTY;
    const float* v = left ? pad->mLeft : pad->mRight;
    OnGamepadAxis(id, left ? EGamepadPad_LeftThumbstick : EGamepadPad_RightThumbstick, v[0], v[1]);
  }

  void Trigger(TPad& pad, bool& state, EGamepadElement element, Sint16 value) {
    const bool pressed = value >= kTriggerThreshold;
    if (pressed == state) return;
    state = pressed;
    OnGamepadButton(pad.mId, element, AxisValue(value), pressed);
  }

  static constexpr u32 kTouchBatch = 16;

  TShellConfig mConfig;
  bool mVideo = false;
  bool mControllers = false;
  SDL_Window* mWindow = nullptr;
  SDL_GLContext mGL = nullptr;
  CSdlGLContext* mContext = nullptr;
  u64 mPresentsBefore = 0;  // of the contexts already closed
  bool mFocused = true;
  bool mBackground = false;
  bool mMouseDown = false;
  TTouchPoint mTouches[kTouchBatch];
  u32 mTouchCount = 0;
  s32 mTouchPhase = 0;
  std::vector<TPad> mPads;
  TRefreshPacer mPacer;
};

}  // namespace

IShellBackend* CreateSdlBackend(const TShellConfig& config) {
  CSdlBackend* backend = new CSdlBackend(config);
  if (!backend->StartVideo()) {
    delete backend;
    return nullptr;
  }
  return backend;
}

}  // namespace qoz::sal

// GCC tells of AddressSanitizer with __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QOZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOZ_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(QOZ_ADDRESS_SANITIZER)
// SDL's video opens a message-bus connection whose library keeps one block until process exit by
// design, and Mesa's GLX loader lets its driver keep a block made once per process (the driver is
// unloaded before the check, so only the loader's frame names it); the leak checker is told so
// rather than failing every windowed run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n"; }
#endif
