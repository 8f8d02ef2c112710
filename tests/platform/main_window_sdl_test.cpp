// The main window under the offscreen driver, fed SDL events as a display
// would send them: keys, buttons and the wheel reach the scene as the
// engine's input events, close and focus changes become application events,
// frames draw and screen modes switch. Skips only where no OpenGL context
// can be made at all.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/event.h"
#include "app/event_queue.h"
#include "app/input_box.h"
#include "app/movie_screen.h"
#include "app/os_util.h"
#include "app/screen_flags.h"
#include "app/timer.h"
#include "gdev/gdev_factory.h"
#include "gdev/gdev_gl.h"
#include "gdev/glyph_renderer.h"
#include "platform/gl_window.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "tests/support/test_support.h"
#include "window/input_box_window.h"
#include "window/main_window.h"
#include "window/message_box_window.h"

namespace {

class RecordingScene : public MainWindowScene {
 public:
  void dispatchInput(const Event& event) override { events.push_back(event.clone()); }
  void updateRoot() override { ++updates; }
  bool isRootVisible() const override { return true; }
  void paintRoot(GDev*) override { ++paints; }
  uint32_t clearColor() const override { return 0x102030; }
  void cursorFileChanged(std::u16string_view file) override { cursorFiles.emplace_back(file); }

  std::vector<const MouseEvent*> mouse() const {
    std::vector<const MouseEvent*> out;
    for (const auto& e : events) {
      if (const MouseEvent* m = EventAs<MouseEvent>(e.get())) out.push_back(m);
    }
    return out;
  }
  std::vector<const KeyEvent*> keys() const {
    std::vector<const KeyEvent*> out;
    for (const auto& e : events) {
      if (const KeyEvent* k = EventAs<KeyEvent>(e.get())) out.push_back(k);
    }
    return out;
  }

  std::vector<std::unique_ptr<Event>> events;
  std::vector<std::u16string> cursorFiles;
  int updates = 0;
  int paints = 0;
};

// The application event codes waiting in the global queue (taken out).
std::vector<int32_t> takeAppEventCodes() {
  std::vector<int32_t> codes;
  for (const auto& e : GetEventQueue().takeAll()) {
    if (const AppEvent* a = EventAs<AppEvent>(e.get())) codes.push_back(a->code);
  }
  return codes;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    SDL_Window* probe = platform::CreateGLWindow(u"probe", 64, 64, true, &why);
    if (!probe) GTEST_SKIP() << "no window to hold an OpenGL context: " << why;
    const bool context = platform::GLContext::create(probe, &why) != nullptr;
    platform::DestroyGLWindow(probe);
    if (!context) GTEST_SKIP() << "no OpenGL 3.3 context on this machine: " << why;

    std::array<Config::Rect, 10> sizes{};
    sizes[1] = {0, 0, 640, 480};
    ASSERT_TRUE(CreateMainWindow(800, 600, FRAME_MODE_VBLANK, 60, false, u"main window test", u"", sizes));
    ShowMainWindow(true);
    id_ = SDL_GetWindowID(GetMainWindowHandle());
    GetEventQueue().takeAll();
  }

  void TearDown() override {
    DetachScene();
    DestroyMainWindow();
    GetEventQueue().takeAll();
    MoviePlayingFlag = 0;
  }

  void pushKey(bool down, SDL_Keycode sym, uint16_t mod = KMOD_NONE, uint32_t windowId = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId ? windowId : id_;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  void pushButton(bool down, uint8_t button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id_;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  void pushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id_;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
  }
  void pushWindowEvent(uint8_t what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id_;
    e.window.event = what;
    SDL_PushEvent(&e);
  }
  void pushComposition(const char* utf8, int32_t cursor) {
    SDL_Event e{};
    if (std::strlen(utf8) < SDL_TEXTEDITINGEVENT_TEXT_SIZE) {
      e.type = SDL_TEXTEDITING;
      e.edit.windowID = id_;
      std::strncpy(e.edit.text, utf8, sizeof(e.edit.text) - 1);
      e.edit.start = cursor;
    } else {
      e.type = SDL_TEXTEDITING_EXT;
      e.editExt.windowID = id_;
      e.editExt.text = SDL_strdup(utf8);
      e.editExt.start = cursor;
    }
    SDL_PushEvent(&e);
  }

  uint32_t id_ = 0;
};

}  // namespace

TEST_F(MainWindowTest, InputReachesTheSceneAsKeyAndMouseEvents) {
  RecordingScene scene;
  SetMainWindowScene(&scene);
  pushKey(true, SDLK_F5, KMOD_LSHIFT);
  pushKey(false, SDLK_F5);
  pushKey(true, SDLK_a, KMOD_LALT);      // a menu key: not the engine's
  pushKey(true, SDLK_F10, KMOD_LALT);    // F10 is an ordinary key
  pushKey(true, SDLK_RETURN, KMOD_LALT);  // Alt+Enter is not seen as Enter...
  pushKey(false, SDLK_RETURN, KMOD_LALT);  // ...its release switches the screen mode
  pushKey(true, SDLK_F5, KMOD_NONE, id_ + 1000);  // another window's key
  pushMotion(400, 300);
  pushButton(true, SDL_BUTTON_LEFT, 401, 301);
  pushButton(false, SDL_BUTTON_LEFT, 402, 302);
  pushButton(true, SDL_BUTTON_MIDDLE, 403, 303);  // activity only
  pushButton(true, SDL_BUTTON_RIGHT, 404, 304);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = id_;
  wheel.wheel.y = 1;
  wheel.wheel.preciseY = 1.0f;
  wheel.wheel.mouseX = 10;
  wheel.wheel.mouseY = 20;
  SDL_PushEvent(&wheel);
  EXPECT_EQ(PumpMessages(1, false), 0);

  const std::vector<const KeyEvent*> keys = scene.keys();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0]->virtualKey, 116u);
  EXPECT_EQ(keys[0]->action, KeyEvent::kDown);
  EXPECT_EQ(keys[0]->modifiers, static_cast<uint32_t>(KeyEvent::kShift));
  EXPECT_EQ(keys[1]->virtualKey, 116u);
  EXPECT_EQ(keys[1]->action, KeyEvent::kUp);
  EXPECT_EQ(keys[2]->virtualKey, 121u);
  EXPECT_EQ(takeAppEventCodes(), (std::vector<int32_t>{AppEvent::kToggleScreenMode}));

  const std::vector<const MouseEvent*> mouse = scene.mouse();
  ASSERT_EQ(mouse.size(), 5u);
  EXPECT_EQ(mouse[0]->action, MouseEvent::kMove);
  EXPECT_EQ(mouse[0]->x, 400);
  EXPECT_EQ(mouse[0]->y, 300);
  EXPECT_EQ(mouse[1]->action, MouseEvent::kPress);
  EXPECT_EQ(mouse[1]->button, MouseEvent::kLeft);
  EXPECT_EQ(mouse[2]->action, MouseEvent::kRelease);
  EXPECT_EQ(mouse[2]->x, 402);
  EXPECT_EQ(mouse[3]->action, MouseEvent::kPress);
  EXPECT_EQ(mouse[3]->button, MouseEvent::kRight);
  EXPECT_EQ(mouse[4]->action, MouseEvent::kWheel);
  EXPECT_EQ(mouse[4]->wheel, 120);
  EXPECT_EQ(mouse[4]->x, 10);
  EXPECT_EQ(mouse[4]->y, 20);
  EXPECT_FALSE(IsLeftButtonDown());
  EXPECT_TRUE(IsRightButtonDown());

  // While a movie plays Alt+Enter raises nothing.
  MoviePlayingFlag = 1;
  pushKey(false, SDLK_RETURN, KMOD_RALT);
  EXPECT_EQ(PumpMessages(1, false), 0);
  EXPECT_TRUE(takeAppEventCodes().empty());
}

TEST_F(MainWindowTest, CloseRequestsAndFocusLoss) {
  RecordingScene scene;
  SetMainWindowScene(&scene);
  pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(PumpMessages(1, false), 0);
  EXPECT_EQ(takeAppEventCodes(), (std::vector<int32_t>{AppEvent::kClose}));
  EXPECT_FALSE(IsQuitFlagSet());

  // Closing is not allowed: the close button still asks the game.
  EnableCloseMenu(false);
  pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(PumpMessages(1, false), 0);
  EXPECT_EQ(takeAppEventCodes(), (std::vector<int32_t>{AppEvent::kClose}));

  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(PumpMessages(1, false), 0);
  EXPECT_EQ(takeAppEventCodes(), (std::vector<int32_t>{AppEvent::kDeactivated}));

  // With no game running the close button ends the engine.
  DetachScene();
  pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(PumpMessages(0, false), -1);
  EXPECT_TRUE(IsQuitFlagSet());
  EXPECT_TRUE(takeAppEventCodes().empty());
  EXPECT_EQ(PumpMessagesGuarded(0, false), -1);
  EXPECT_TRUE(MainWindowExists());
}

TEST_F(MainWindowTest, PointerLeavingGivesOneMoveAtTheEdge) {
  RecordingScene scene;
  SetMainWindowScene(&scene);
  pushMotion(400, 300);
  pushWindowEvent(SDL_WINDOWEVENT_LEAVE);
  EXPECT_EQ(PumpMessages(1, false), 0);
  EXPECT_EQ(PumpMessages(1, false), 0);
  const std::vector<const MouseEvent*> mouse = scene.mouse();
  ASSERT_EQ(mouse.size(), 2u);
  EXPECT_EQ(mouse[1]->action, MouseEvent::kMove);
  EXPECT_GE(mouse[1]->x, 0);
  EXPECT_LE(mouse[1]->x, 799);
  EXPECT_GE(mouse[1]->y, 0);
  EXPECT_LE(mouse[1]->y, 599);
}

TEST_F(MainWindowTest, FramesDrawOnlyWhenTheSceneChanged) {
  RecordingScene scene;
  SetMainWindowScene(&scene);
  GUIChangedFlag = 1;
  const int64_t rendered = GetRenderedFrameCount();
  const int64_t steps = GetFrameStepCount();
  EXPECT_EQ(PumpMessages(1, false), 0);
  EXPECT_EQ(GetRenderedFrameCount(), rendered + 1);
  EXPECT_EQ(GUIChangedFlag, 0);
  EXPECT_EQ(scene.paints, 1);
  EXPECT_EQ(PumpMessages(1, false), 0);
  EXPECT_EQ(GetRenderedFrameCount(), rendered + 1);
  EXPECT_EQ(GetFrameStepCount(), steps + 2);
  // Mode 2 waits but runs no frame; a movie stops drawing.
  EXPECT_EQ(PumpMessages(2, false), 0);
  EXPECT_EQ(GetFrameStepCount(), steps + 2);
  MoviePlayingFlag = 1;
  GUIChangedFlag = 1;
  EXPECT_EQ(PumpMessages(1, false), 0);
  EXPECT_EQ(scene.paints, 1);
  EXPECT_EQ(GUIChangedFlag, 0);
  // Without a headless display's vertical blank, the configured rate paces.
  EXPECT_EQ(GetFramePacer().interval(), 16667);
  EXPECT_FALSE(GetFramePacer().swapPaces());
}

// Nothing changing: a frame waits for what needs it and for nothing else.
// A timer that only needs its end gets the one frame at that end; a key
// pushed from another thread ends the wait at once.
TEST_F(MainWindowTest, AnIdleFrameWaitsForATimersEndOrAPushedEvent) {
  RecordingScene scene;
  SetMainWindowScene(&scene);
  for (int i = 0; i < FramePacer::kStartFrames; ++i) PumpMessages(1, false);
  struct EndOnly : Timer {
    void onTimer(float progress) override { last = progress; }
    float last = -1.0f;
  } timer;
  timer.everyFrame = false;
  timer.duration = 120;
  // A timer's time runs from the last dispatch, so the clock is read before
  // the frame that makes it.
  const int64_t started = GetTimerManager()->now();
  PumpMessages(1, false);
  timer.start();
  const int64_t steps = GetFrameStepCount();
  EXPECT_EQ(PumpMessages(0, false), 0);
  EXPECT_GE(GetTimerManager()->now() - started, 120);
  EXPECT_EQ(GetFrameStepCount(), steps + 1);
  EXPECT_EQ(timer.last, 1.0f);
  timer.stop();

  std::thread pusher([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pushKey(true, SDLK_a);
  });
  EXPECT_EQ(PumpMessages(0, false), 0);
  pusher.join();
  EXPECT_EQ(GetFrameStepCount(), steps + 2);
  ASSERT_EQ(scene.keys().size(), 1u);
  DetachScene();
}

TEST_F(MainWindowTest, ScreenModesSwitchBetweenEntriesAndFullScreen) {
  int32_t mode = 0;
  EXPECT_TRUE(GetScreenMode(&mode));
  EXPECT_EQ(mode, 10);
  EXPECT_FALSE(ChangeScreenMode(25));
  EXPECT_FALSE(ChangeScreenMode(12));  // entry 2 is not configured
  EXPECT_TRUE(GetScreenMode(&mode));
  EXPECT_EQ(mode, 10);

  EXPECT_TRUE(ChangeScreenMode(11));
  EXPECT_TRUE(GetScreenMode(&mode));
  EXPECT_EQ(mode, 11);
  int32_t w = 0, h = 0;
  platform::GetClientSize(GetMainWindowHandle(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // The pointer maps through the smaller window.
  int32_t x = 320, y = 240;
  EXPECT_TRUE(ClientToLogical(&x, &y));
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);

  EXPECT_TRUE(ChangeScreenMode(1));
  EXPECT_TRUE(GetScreenMode(&mode));
  EXPECT_EQ(mode, 1);
  EXPECT_TRUE(IsFullScreen());
  // The picture follows the size the window gets, which the driver reports
  // with the next events.
  EXPECT_EQ(PumpMessages(1, false), 0);
  int32_t displayW = 0, displayH = 0;
  ASSERT_TRUE(platform::GetDisplaySize(GetMainWindowHandle(), &displayW, &displayH));
  EXPECT_EQ(ScaleRectForFullscreen({0, 0, 800, 600}), FullscreenPictureRect(0, 800, 600, displayW, displayH));

  // Back to the last windowed entry.
  EXPECT_TRUE(ChangeScreenMode(0));
  EXPECT_TRUE(GetScreenMode(&mode));
  EXPECT_EQ(mode, 11);
  EXPECT_FALSE(IsFullScreen());
  EXPECT_TRUE(ChangeScreenMode(10));
  EXPECT_TRUE(GetScreenMode(&mode));
  EXPECT_EQ(mode, 10);
}

TEST_F(MainWindowTest, PointerFilesBySlotAndClipAroundBoxes) {
  RecordingScene scene;
  SetMainWindowScene(&scene);
  const int owner = 0, other = 0;
  SetCursorImage(u"a.cur", 0, nullptr);
  SetCursorImage(u"b.cur", 1, nullptr);
  SetCursorImage(u"c.cur", 2, &owner);  // the override still wins
  SetCursorImage(u"", 1, nullptr);
  SetCursorImage(u"", 2, &other);  // not its owner: kept
  SetCursorImage(u"", 2, &owner);
  SetCursorImage(u"d.cur", 2, &owner);
  SetCursorImage(u"", 2, nullptr);  // no owner given: cleared
  EXPECT_EQ(scene.cursorFiles, (std::vector<std::u16string>{u"", u"a.cur", u"b.cur", u"c.cur", u"a.cur", u"d.cur",
                                                            u"a.cur"}));

  SetClipCursor(true);
  int32_t button = 0;
  EXPECT_TRUE(ShowMessageBox(u"text", u"caption", 0, &button));
  EXPECT_EQ(button, 1);
  EXPECT_TRUE(GetClipCursor());
  SetClipCursor(false);
  EXPECT_TRUE(ShowMessageBox(u"text", u"caption", 0, &button));
  EXPECT_FALSE(GetClipCursor());
}

namespace {

// A movie screen with no movie, for what reaches it as the movie's news.
struct NoMovieScreen : MovieScreen {
  bool takeFrame(MovieFrame*) override { return false; }
  int64_t nextFrameInMs() override { return -1; }
  void pictureShown() override {}
  void frameStepped() override {}
  void giveBack(std::vector<uint8_t>) override {}
  void releaseAll() override {}
};

}  // namespace

// News from other threads is not input: a movie's end reaches the movie
// screen while the input box or the engine's own message box is up, whose
// loops drop the main window's input. Each box is answered by an Escape
// that comes after the news.
TEST_F(MainWindowTest, AMoviesEndPassesThroughTheBoxLoops) {
  struct NoticeRecorder : NoMovieScreen {
    void onGraphEvent(int64_t parameter) override { notices.push_back(parameter); }
    std::vector<int64_t> notices;
  } movie;
  MovieScreen* const before = GetMovieScreen();
  SetMovieScreen(&movie);

  ASSERT_TRUE(platform::PostMovieNotice(7));
  pushKey(true, SDLK_ESCAPE);
  InputBoxModel box(u"", u"", u"", 0);
  RunInputBoxInMainWindow(&box);
  EXPECT_EQ(box.code(), InputBoxModel::kCancelled);

  ASSERT_TRUE(platform::PostMovieNotice(8));
  // The box's window is the next SDL makes; a key to any other is dropped.
  for (uint32_t next = 1; next <= 4; ++next) pushKey(true, SDLK_ESCAPE, KMOD_NONE, id_ + next);
  EXPECT_EQ(ShowOwnMessageBox(u"text", u"caption", platform::MB_OKCANCEL, "test"), platform::IDCANCEL);
  SetMovieScreen(before);
  EXPECT_EQ(movie.notices, (std::vector<int64_t>{7, 8}));
}

// Alt+Enter in the text-input box is the game's, as everywhere: it answers
// nothing, and let go it switches the screen mode while the box is up (the
// game's switch, where one is set; else it asks with the game's event).
int g_switches = 0;
TEST_F(MainWindowTest, AltEnterInTheInputBoxSwitchesTheScreenModeAndAnswersNothing) {
  for (const bool withSwitch : {false, true}) {
    SCOPED_TRACE(withSwitch);
    g_switches = 0;
    SetScreenModeSwitch(withSwitch ? +[] {
      ++g_switches;
      ChangeScreenMode(1);
    }
                                   : nullptr);
    pushKey(true, SDLK_RETURN, KMOD_LALT);
    pushKey(false, SDLK_RETURN, KMOD_LALT);
    pushKey(true, SDLK_ESCAPE);
    InputBoxModel box(u"", u"", u"", 0);
    RunInputBoxInMainWindow(&box);
    SetScreenModeSwitch(nullptr);
    EXPECT_EQ(box.code(), InputBoxModel::kCancelled);
    EXPECT_EQ(g_switches, withSwitch ? 1 : 0);
    EXPECT_EQ(IsFullScreen(), withSwitch);
    EXPECT_EQ(takeAppEventCodes(), withSwitch ? std::vector<int32_t>{}
                                              : std::vector<int32_t>{AppEvent::kToggleScreenMode});
  }
}

// Typed text goes to the box only: SDL takes text (and an input method the
// keys) only while it is up. An input method's composition shows at the
// caret in place of the selection (the initial text), whole (the limit
// counts committed text), with the field's place given for its candidate
// list; OK and a click in the field insert it within the limit, and every
// other way of closing drops it.
TEST_F(MainWindowTest, TheInputBoxTakesTextAndCompositionsOnlyWhileItIsUp) {
  EXPECT_FALSE(SDL_IsTextInputActive());
  const InputBoxLayout layout = LayOutInputBox(800, 600);
  struct Case {
    const char* composition;
    std::function<void()> close;
    InputBoxModel::Code code;
    std::u16string result;
  };
  const int okX = (layout.okButton.x0 + layout.okButton.x1) / 2, okY = (layout.okButton.y0 + layout.okButton.y1) / 2;
  const std::vector<Case> cases = {
      {"なま", [&] { pushButton(true, SDL_BUTTON_LEFT, okX, okY), pushButton(false, SDL_BUTTON_LEFT, okX, okY); },
       InputBoxModel::kConfirmed, u"なま"},
      // Longer than an editing event holds: one extended event.
      {"なまえをにゅうりょくする", [&] { pushKey(true, SDLK_RETURN); }, InputBoxModel::kConfirmed, u"なまえを"},
      {"なま", [&] { pushKey(true, SDLK_ESCAPE); }, InputBoxModel::kCancelled, u""},
      {"なま", [&] { pushWindowEvent(SDL_WINDOWEVENT_CLOSE); }, InputBoxModel::kCancelled, u""},
      {"", [&] { pushKey(true, SDLK_RETURN); }, InputBoxModel::kConfirmed, u"ab"},
      // A click in the field completes the composition where it stands, then
      // moves the caret (to the start, where Delete takes the first of it).
      {"です",
       [&] {
         const int x = layout.field.x0 + 4, y = (layout.field.y0 + layout.field.y1) / 2;
         pushButton(true, SDL_BUTTON_LEFT, x, y), pushButton(false, SDL_BUTTON_LEFT, x, y);
         pushKey(true, SDLK_DELETE), pushKey(true, SDLK_RETURN);
       },
       InputBoxModel::kConfirmed, u"す"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.composition);
    pushComposition(c.composition, 1);
    c.close();
    InputBoxModel box(u"", u"", u"ab", 4);
    RunInputBoxInMainWindow(&box);
    EXPECT_EQ(box.code(), c.code);
    EXPECT_EQ(box.result(), c.result);
    EXPECT_FALSE(SDL_IsTextInputActive());
  }
  const platform::DesktopRect area = platform::LastTextInputArea();
  EXPECT_EQ((std::array{area.x, area.y, area.width, area.height}),
            (std::array{layout.field.x0, layout.field.y0, layout.field.x1 - layout.field.x0,
                        layout.field.y1 - layout.field.y0}));
  // In the smaller window the area follows the picture's scale.
  ASSERT_TRUE(ChangeScreenMode(11));
  pushKey(true, SDLK_ESCAPE);
  InputBoxModel box(u"", u"", u"", 0);
  RunInputBoxInMainWindow(&box);
  const platform::DesktopRect smaller = platform::LastTextInputArea();
  EXPECT_EQ((std::array{smaller.x, smaller.y, smaller.width}),
            (std::array{layout.field.x0 * 640 / 800, layout.field.y0 * 480 / 600,
                        layout.field.x1 * 640 / 800 - layout.field.x0 * 640 / 800}));
}

// The box as drawn: a refused character named under the field until the
// next edit; a composition underlined from its first cell to its last, the
// caret at the input method's cursor. The screen is read at a movie's news.
TEST_F(MainWindowTest, TheInputBoxDrawsTheNoteAndTheCompositionWithItsCaret) {
  struct ScreenReader : NoMovieScreen {
    void onGraphEvent(int64_t) override {
      RGBAImageRef screen;
      if (auto* device = dynamic_cast<GDevGL*>(GDevFactory::device)) device->readScreen(&screen);
      screens.push_back(screen);
    }
    std::vector<RGBAImageRef> screens;
  } reader;
  GDICreateParams font;
  font.faceName = u"ＭＳ ゴシック";
  ASSERT_TRUE(GetFontRendererTable().createGDIRenderer(0, font));
  MovieScreen* const before = GetMovieScreen();
  SetMovieScreen(&reader);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = id_;
  std::strcpy(text.text.text, "x\xC3\xBC");  // xü
  SDL_PushEvent(&text);
  ASSERT_TRUE(platform::PostMovieNotice(1));
  pushComposition("\xE3\x81\xAA" "a" "\xE3\x81\xBE", 2);  // なaま
  ASSERT_TRUE(platform::PostMovieNotice(2));
  pushKey(true, SDLK_ESCAPE);
  InputBoxModel box(u"", u"", u"", 0, [](std::u16string_view typed) {
    InputBoxModel::Filtered out;
    for (const char16_t c : typed) (c < 0x80 ? out.kept : out.refused).push_back(c);
    return out;
  });
  RunInputBoxInMainWindow(&box);
  SetMovieScreen(before);
  GetFontRendererTable().clear();
  ASSERT_EQ(reader.screens.size(), 2u);
  for (const RGBAImageRef& screen : reader.screens) ASSERT_TRUE(screen && screen->width == 800);

  const InputBoxLayout layout = LayOutInputBox(800, 600);
  const auto noteInked = [&](const RGBAImage& screen) {
    for (int32_t y = layout.note.y0; y < layout.note.y1; ++y) {
      for (int32_t x = layout.note.x0; x < layout.note.x1; ++x) {
        const uint8_t* p = screen.pixel(x, y);  // BGRA
        if (p[2] > 120 && p[1] < 60) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(noteInked(*reader.screens[0].get()));
  const RGBAImage& composing = *reader.screens[1].get();
  EXPECT_FALSE(noteInked(composing));
  const auto dark = [&](int32_t x, int32_t y) {
    const uint8_t* p = composing.pixel(x, y);
    return p[0] < 60 && p[1] < 60 && p[2] < 60;
  };
  // x is one cell, な and ま two each: the composition spans cells 1 to 6,
  // its cursor (after "なa") sits at cell 4.
  const int32_t x0 = layout.field.x0 + 4, y0 = layout.field.y0 + 5, cell = 8, underline = y0 + 17;
  EXPECT_FALSE(dark(x0 + 1 * cell - 1, underline));
  EXPECT_TRUE(dark(x0 + 1 * cell, underline));
  EXPECT_TRUE(dark(x0 + 6 * cell - 1, underline));
  EXPECT_FALSE(dark(x0 + 6 * cell, underline));
  for (const int32_t y : {y0, y0 + 15}) {
    EXPECT_TRUE(dark(x0 + 4 * cell, y)) << y;
    EXPECT_FALSE(dark(x0 + 4 * cell + 1, y)) << y;
    EXPECT_FALSE(dark(x0 + 4 * cell - 1, y)) << y;
  }
}

// Once a quit is requested no box opens: each answers its cancel at once (a
// Yes/No box No), the folder dialog starts no zenity, and the quit and the
// keys meant for them stay unread.
TEST_F(MainWindowTest, NoBoxOpensOnceAQuitIsRequested) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  InputBoxModel first(u"", u"", u"", 0);
  RunInputBoxInMainWindow(&first);
  EXPECT_EQ(first.code(), InputBoxModel::kCancelled);
  EXPECT_TRUE(IsQuitFlagSet());
  pushKey(true, SDLK_RETURN);
  InputBoxModel next(u"", u"", u"typed", 0);
  RunInputBoxInMainWindow(&next);
  EXPECT_EQ(next.code(), InputBoxModel::kCancelled);
  for (uint32_t n = 1; n <= 4; ++n) pushKey(true, SDLK_RETURN, KMOD_NONE, id_ + n);
  EXPECT_EQ(ShowOwnMessageBox(u"text", u"caption", platform::MB_OKCANCEL, "test"), platform::IDCANCEL);
  EXPECT_EQ(ShowOwnMessageBox(u"erase?", u"caption", platform::MB_YESNO, "test"), platform::IDNO);

  TempDir dir;
  const std::filesystem::path zenity = dir.write("zenity", "#!/bin/sh\necho /chosen\n");
  std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
  ScopedEnv path("PATH", dir.path().c_str()), display("DISPLAY", ":99"), dialogs("ZEP_NO_DIALOGS", "0");
  static uint64_t started;  // dialogs the hook saw open
  started = 0;
  SetForeignDialogHook([](ForeignDialogStage stage) -> uint64_t {
    started += stage == ForeignDialogStage::kOpening ? 1 : 0;
    return 0;
  });
  std::u16string folder = u"stale";
  EXPECT_TRUE(BrowseForFolder(u"title", 0, u"", &folder));
  EXPECT_EQ(folder, u"");
  EXPECT_EQ(started, 0u);

  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 5);
}

// A Yes/No box, Yes its default, dismissed while it is up by its close
// button or a quit request, answers No.
TEST_F(MainWindowTest, ABoxDismissedWhileUpAnswersNoWhereYesIsTheDefault) {
  struct Dismissal {
    const char* name;
    uint32_t mainWindow;
    bool quit;
    static int SDLCALL send(void* self, SDL_Event* event) {
      const Dismissal& d = *static_cast<const Dismissal*>(self);
      if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_SHOWN ||
          event->window.windowID == d.mainWindow) {
        return 0;
      }
      SDL_Event e{};
      e.type = d.quit ? SDL_QUIT : SDL_WINDOWEVENT;
      e.window.windowID = d.quit ? 0 : event->window.windowID;
      e.window.event = d.quit ? 0 : SDL_WINDOWEVENT_CLOSE;
      SDL_PushEvent(&e);
      return 0;
    }
  };
  for (Dismissal dismissal : {Dismissal{"close button", id_, false}, Dismissal{"quit", id_, true}}) {
    SCOPED_TRACE(dismissal.name);
    SDL_AddEventWatch(&Dismissal::send, &dismissal);
    const int answer = ShowOwnMessageBox(u"erase?", u"caption", platform::MB_YESNO, "test");
    SDL_DelEventWatch(&Dismissal::send, &dismissal);
    EXPECT_EQ(answer, platform::IDNO);
    EXPECT_EQ(IsQuitFlagSet(), dismissal.quit);
  }
}
