// The windowed back end on a virtual display: the window's OpenGL ES 2.0 context is installed for
// the graphics module and draws (a cleared pixel read back), window focus and minimising reach the
// engine as OS events, the mouse arrives as touches, a close ends the loop, and closing the window
// removes the context first.
#include <GLES2/gl2.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include <unistd.h>

#include "ShellFixture.h"
#include "XvfbDisplay.h"
#include "qot/input/Input.h"
#include "qot/tick/Screen.h"
#include "sal/gl_context.h"
#include "sal/input/text_input.h"
#include "shell/ShellRun.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Mesa's software driver keeps a block made once per process and is unloaded before the leak
// check; its code has no frame pointers, so only the slow unwinder reaches the loader's frame that
// the shell's suppression names.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif
#endif

namespace {
using namespace qoz;
using namespace qoz::sal;
using namespace qoz::qot::input;
using test::DeliveredOsEvents;

std::vector<TMyEventHolder> gSeen;

// Sets (or with null, removes) an environment variable for the object's life.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : mName(name) {
    if (const char* old = std::getenv(name)) mOld = old;
    mHad = std::getenv(name) != nullptr;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (mHad) setenv(mName.c_str(), mOld.c_str(), 1);
    else unsetenv(mName.c_str());
  }

 private:
  std::string mName;
  std::string mOld;
  bool mHad = false;
};
void Record(const TInputEvent& e) { gSeen.emplace_back(e); }

struct SdlWindow : test::ShellFixture {
  test::XvfbDisplay display;
  IShellBackend* backend = nullptr;
  TShellConfig config;

  void SetUp() override {
    test::ShellFixture::SetUp();
    if (!display.Ready()) GTEST_SKIP() << "no virtual display: " << display.Why();
    config.width = 320;
    config.height = 200;
    backend = CreateSdlBackend(config);
    ASSERT_NE(backend, nullptr) << "SDL could not start its video on the virtual display";
  }
  void TearDown() override {
    if (backend) {
      backend->Close();
      DestroyBackend(backend);
    }
    test::ShellFixture::TearDown();
  }

  void Push(Uint32 windowEvent, Uint32 windowId) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = Uint8(windowEvent);
    e.window.windowID = windowId;
    SDL_PushEvent(&e);
  }
  void PushMouse(Uint32 type, int x, int y) {
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    SDL_PushEvent(&e);
  }
};

using GlClearColor = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
using GlClear = void (*)(GLbitfield);
using GlReadPixels = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
using GlGetString = const GLubyte* (*)(GLenum);

TEST_F(SdlWindow, ContextDrawsAndIsRemovedBeforeTheWindowGoes) {
  ASSERT_TRUE(backend->Open());
  EXPECT_TRUE(backend->IsWindowed());
  IGLContext* context = GetMainGLContext();
  ASSERT_NE(context, nullptr) << "no OpenGL ES 2.0 context on the virtual display";
  EXPECT_TRUE(context->IsWindowed());
  EXPECT_EQ(context->GetScreenFramebuffer(), 0u);
  ASSERT_TRUE(context->MakeCurrent());
  s32 w = 0, h = 0;
  context->GetSize(w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(GetGLView().GetWidth(), 320);
  EXPECT_EQ(GetGLView().GetHeight(), 200);

  auto clearColor = reinterpret_cast<GlClearColor>(context->GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<GlClear>(context->GetProcAddress("glClear"));
  auto readPixels = reinterpret_cast<GlReadPixels>(context->GetProcAddress("glReadPixels"));
  auto getString = reinterpret_cast<GlGetString>(context->GetProcAddress("glGetString"));
  ASSERT_TRUE(clearColor && clear && readPixels && getString);
  const char* version = reinterpret_cast<const char*>(getString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  EXPECT_NE(std::string(version).find("OpenGL ES"), std::string::npos) << version;

  clearColor(1.0f, 0.0f, 0.0f, 1.0f);
  clear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {};
  readPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_TRUE(context->Present());
  // The engine's surface presented the frame; the loop's end of frame adds no second swap.
  backend->Present();
  EXPECT_EQ(backend->GetPresentCount(), 1u);

  backend->Close();
  EXPECT_EQ(GetMainGLContext(), nullptr);
  EXPECT_EQ(backend->GetPresentCount(), 1u);
}

TEST_F(SdlWindow, WindowEventsAndTheMouseReachTheEngine) {
  CAppShell& shell = GetAppShell();
  shell.SetHost(backend);
  ASSERT_TRUE(backend->Open());
  shell.OnLaunch();
  shell.OnBecomeActive();
  ASSERT_TRUE(IsEngineReady());
  TInputListener listener = dtl::static_delegate<void(const TInputEvent&), &Record>();
  AddListener(listener);
  gSeen.clear();

  // Let the window system's own start-up events pass first.
  bool quit = false;
  for (int i = 0; i < 5; ++i) {
    backend->PumpEvents(shell, quit);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(quit);
  DeliveredOsEvents().clear();

  SDL_Window* window = SDL_GL_GetCurrentWindow();
  const Uint32 id = window ? SDL_GetWindowID(window) : 0;
  Push(SDL_WINDOWEVENT_FOCUS_LOST, id);
  Push(SDL_WINDOWEVENT_MINIMIZED, id);
  PushMouse(SDL_MOUSEBUTTONDOWN, 100, 50);
  PushMouse(SDL_MOUSEMOTION, 110, 60);
  PushMouse(SDL_MOUSEBUTTONUP, 120, 70);
  backend->PumpEvents(shell, quit);
  EXPECT_FALSE(quit);
  // Entering the background read the queue twice: both events are through.
  EXPECT_EQ(DeliveredOsEvents(), (std::vector<std::string>{"2:0", "4"}));
  EXPECT_FALSE(shell.IsAnimating());

  Push(SDL_WINDOWEVENT_RESTORED, id);
  Push(SDL_WINDOWEVENT_FOCUS_GAINED, id);
  backend->PumpEvents(shell, quit);
  EXPECT_TRUE(shell.IsAnimating());
  shell.UpdateLoop();
  shell.UpdateLoop();
  EXPECT_EQ(DeliveredOsEvents(), (std::vector<std::string>{"2:0", "4", "5", "2:1"}));

  qot::SetVirtualScreenSize(320, 200);
  qot::SetScreenSize(320, 200);
  UpdateInput(0);
  ASSERT_EQ(gSeen.size(), 3u);
  const s32 phases[] = {1, 3, 2};
  const s32 xs[] = {100, 110, 120};
  for (size_t i = 0; i < 3; ++i) {
    const auto& t = static_cast<const TInputEventTouch&>(gSeen[i].Get());
    EXPECT_EQ(t.mKind, EInputEventKind_Touch);
    EXPECT_EQ(t.mPhase, phases[i]);
    EXPECT_EQ(t.mX, xs[i]);
    EXPECT_EQ(t.mTouchClass, 1);
    EXPECT_EQ(t.mTouchId, gSeen.size() ? static_cast<const TInputEventTouch&>(gSeen[0].Get()).mTouchId : nullptr);
  }
  RemoveListener(listener);

  SDL_Event close = {};
  close.type = SDL_QUIT;
  SDL_PushEvent(&close);
  backend->PumpEvents(shell, quit);
  EXPECT_TRUE(quit);
}

TEST_F(SdlWindow, KeysReachTheEngineAsKeyTableButtons) {
  CAppShell& shell = GetAppShell();
  shell.SetHost(backend);
  ASSERT_TRUE(backend->Open());
  shell.OnLaunch();
  shell.OnBecomeActive();
  TInputListener listener = dtl::static_delegate<void(const TInputEvent&), &Record>();
  AddListener(listener);
  bool quit = false;
  backend->PumpEvents(shell, quit);
  UpdateInput(0);
  gSeen.clear();

  struct {
    SDL_Keycode sdl;
    Uint32 type;
    Uint8 repeat;
  } const pushed[] = {
      {SDLK_RETURN, SDL_KEYDOWN, 0}, {SDLK_RETURN, SDL_KEYDOWN, 1}, {SDLK_RETURN, SDL_KEYUP, 0},
      {SDLK_ESCAPE, SDL_KEYDOWN, 0}, {SDLK_z, SDL_KEYDOWN, 0},      {SDLK_q, SDL_KEYDOWN, 0},
      {SDLK_F5, SDL_KEYDOWN, 0},
      // The debug modes' keys: F3 and F4 toggle them, '6', '.' and '=' drive the graphics one, the
      // keypad and Page Up, Page Down and Shift fly the physics one's camera.
      {SDLK_F3, SDL_KEYUP, 0},       {SDLK_F4, SDL_KEYUP, 0},       {SDLK_6, SDL_KEYUP, 0},
      {SDLK_PERIOD, SDL_KEYUP, 0},   {SDLK_EQUALS, SDL_KEYUP, 0},   {SDLK_KP_8, SDL_KEYDOWN, 0},
      {SDLK_PAGEUP, SDL_KEYDOWN, 0}, {SDLK_PAGEDOWN, SDL_KEYDOWN, 0}, {SDLK_LSHIFT, SDL_KEYDOWN, 0},
  };
  for (const auto& k : pushed) {
    SDL_Event e = {};
    e.type = k.type;
    e.key.state = k.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = k.repeat;
    e.key.keysym.sym = k.sdl;
    SDL_PushEvent(&e);
  }
  backend->PumpEvents(shell, quit);
  UpdateInput(0);
  RemoveListener(listener);

  // The repeat and the key the table does not know (Z) are dropped; Q is the shop's previous skin;
  // F5 is a developer key.
  struct {
    s32 key, action;
    u32 modifiers;
  } const expected[] = {{16, EButtonAction_Pressed, 0}, {16, EButtonAction_Released, 0},
                        {24, EButtonAction_Pressed, 0}, {45, EButtonAction_Pressed, 0},
                        {36, EButtonAction_Pressed, 1},
                        {31, EButtonAction_Released, 1}, {32, EButtonAction_Released, 1},
                        {54, EButtonAction_Released, 1}, {46, EButtonAction_Released, 1},
                        {61, EButtonAction_Released, 1}, {8, EButtonAction_Pressed, 1},
                        {1, EButtonAction_Pressed, 1},  {0, EButtonAction_Pressed, 1},
                        {5, EButtonAction_Pressed, 1}};
  ASSERT_EQ(gSeen.size(), std::size(expected));
  for (size_t i = 0; i < gSeen.size(); ++i) {
    ASSERT_EQ(gSeen[i].Get().mKind, EInputEventKind_Button);
    const auto& b = static_cast<const TInputEventButton&>(gSeen[i].Get());
    EXPECT_EQ(b.mKey, expected[i].key) << i;
    EXPECT_EQ(b.mAction, expected[i].action) << i;
    EXPECT_EQ(b.mModifiers, expected[i].modifiers) << i;
  }
}

// While a text field edits, SDL's text and composition reach it and the keyboard is its own: P does
// not pause, Backspace deletes instead of going back; Return ends the editing and reaches the game as
// OK; the developer keys still pass.
TEST_F(SdlWindow, TextInputReachesTheFieldBeingEditedAndKeepsItsKeysFromTheGame) {
  CAppShell& shell = GetAppShell();
  shell.SetHost(backend);
  ASSERT_TRUE(backend->Open());
  // SDL starts text input with its video; until a field edits, an input method must not take the
  // game's keys for a composition.
  EXPECT_FALSE(SDL_IsTextInputActive());
  shell.OnLaunch();
  shell.OnBecomeActive();
  TInputListener listener = dtl::static_delegate<void(const TInputEvent&), &Record>();
  AddListener(listener);
  bool quit = false;
  backend->PumpEvents(shell, quit);
  UpdateInput(0);
  gSeen.clear();
  input::CTextInput* field = input::CreateTextInput();
  input::ShowTextInput(field);
  EXPECT_TRUE(SDL_IsTextInputActive());

  auto pushText = [](Uint32 type, const char* text) {
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_TEXTINPUT) std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    else std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
    SDL_PushEvent(&e);
  };
  auto pushKey = [](SDL_Keycode sym, Uint32 type) {
    SDL_Event e = {};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
  };
  pushKey(SDLK_p, SDL_KEYDOWN);
  pushText(SDL_TEXTINPUT, "pé");
  pushKey(SDLK_p, SDL_KEYUP);
  pushText(SDL_TEXTEDITING, "か");
  backend->PumpEvents(shell, quit);
  EXPECT_STREQ(input::GetTextInputText(field), "pé");
  EXPECT_STREQ(input::GetTextInputComposition(field), "か");
  pushText(SDL_TEXTINPUT, "か");
  pushKey(SDLK_BACKSPACE, SDL_KEYDOWN);
  pushKey(SDLK_BACKSPACE, SDL_KEYUP);
  pushKey(SDLK_F5, SDL_KEYDOWN);
  // '6' types a character: the field keeps it from the graphics debug mode.
  pushKey(SDLK_6, SDL_KEYUP);
  pushKey(SDLK_RETURN, SDL_KEYDOWN);
  backend->PumpEvents(shell, quit);
  EXPECT_STREQ(input::GetTextInputText(field), "pé");
  EXPECT_FALSE(input::IsTextInputEditing(field));
  EXPECT_FALSE(SDL_IsTextInputActive());
  UpdateInput(0);
  RemoveListener(listener);
  input::DestroyTextInput(field);
  struct {
    s32 key;
    u32 modifiers;
  } const expected[] = {{36, 1}, {16, 0}};
  ASSERT_EQ(gSeen.size(), std::size(expected));
  for (size_t i = 0; i < gSeen.size(); ++i) {
    const auto& b = static_cast<const TInputEventButton&>(gSeen[i].Get());
    EXPECT_EQ(b.mKey, expected[i].key) << i;
    EXPECT_EQ(b.mModifiers, expected[i].modifiers) << i;
  }
}

TEST_F(SdlWindow, WholeRunEndsByItsBudget) {
  config.maxTicks = 5;
  const TShellResult r = RunShell(*backend, config);
  EXPECT_TRUE(r.opened);
  EXPECT_TRUE(r.stoppedByBudget);
  EXPECT_EQ(r.ticks, 5u);
  // Nothing drew (no graphics module), so nothing was presented in any of the frames.
  EXPECT_GT(r.frames, 5u);
  EXPECT_EQ(backend->GetPresentCount(), 0u);
  EXPECT_EQ(GetMainGLContext(), nullptr);
  EXPECT_FALSE(qot::GetRuntimeModule().IsUp());
}

// A display number that no X server of this machine serves: any fixed one may be another run's (an
// Xvfb of another test tree was on :77). Its socket and lock files are the server's own marks.
std::string UnservedDisplay() {
  for (int n = 5000 + int(getpid() % 1000);; ++n) {
    const std::string number = std::to_string(n);
    const bool socket = access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0;
    const bool lock = access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0;
    if (!socket && !lock) return ":" + number;
  }
}

// A display that cannot be reached gives no window: SDL's invisible fallback drivers are refused, and
// the program runs headless instead.
TEST(SdlBackend, UnreachableDisplayOpensNoWindow) {
  const std::string unserved = UnservedDisplay();
  // SDL's own fallback, and each of its drivers that shows nothing when asked for by name.
  const char* const drivers[] = {nullptr, "offscreen", "dummy", "evdev"};
  for (const char* name : drivers) {
    SCOPED_TRACE(name ? name : "SDL's choice");
    ScopedEnv display("DISPLAY", unserved.c_str());
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv driver("SDL_VIDEODRIVER", name);
    IShellBackend* backend = CreateSdlBackend(TShellConfig());
    EXPECT_EQ(backend, nullptr);
    if (backend) DestroyBackend(backend);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  }
}

}  // namespace
