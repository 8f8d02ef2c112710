// Frames per second of one typical game frame at 1280 x 720 through the
// real scene and the OpenGL device (a hidden window; the offscreen driver
// when there is no display): a full-screen background picture, three
// 256 x 512 foreground cells with alpha and the message window with a
// revealed four-line page, each frame marked changed, drawn and presented by
// the frame step and finished. The baseline is the least such a frame costs
// in plain OpenGL: one full-screen textured quad into an RGB8 framebuffer of
// the screen's size and the present copy. "ratio" is fps over raw_fps.
// The same scene also runs frames where one glyph of the page is revealed
// or hidden again (the frame step draws and presents only where it
// changed): "glyph_over_whole" is such a frame's time over a whole frame's,
// the goal at most 0.2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/game_environment.h"
#include "app/screen_flags.h"
#include "bench/raw_gl.h"
#include "gdev/gdev_factory.h"
#include "gdev/gdev_gl.h"
#include "gdev/glyph_renderer.h"
#include "gdev/image_file.h"
#include "gdev/rgba_image.h"
#include "gdev/texture_manager.h"
#include "platform/utf8.h"
#include "scene/gui_root.h"
#include "scene/gui_text_line3.h"
#include "scene/scene_facade.h"
#include "scene/scene_impl.h"
#include "scene/scene_setup.h"
#include "scene/text_area.h"
#include "window/main_window.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kCells = 3;
constexpr int kCellWidth = 256;
constexpr int kCellHeight = 512;
// Centred horizontally on x, standing on the bottom edge.
constexpr int32_t kCellAnchor = 2 | 1 << 2 | 2 << 8 | 1 << 10;
constexpr int32_t kCellX[kCells] = {-400, 0, 400};
// The two sides take turns, each on a window and context of its own, so
// that a change in the machine's load falls on both alike.
constexpr int kRounds = 12;
constexpr int kWarmUpFrames = 5;
constexpr int kFramesPerRound = 30;

const char16_t kPage[] =
    u"川辺の祭りの夜、提灯の灯が静かに流れていく。#R"
    u"橋の上では子どもたちが笑いながら駆けていった。#R"
    u"遠くで太鼓の音が鳴り、風が浴衣の袖を揺らす。#R"
    u"「来年もまた、ここで会おうね」と彼女は言った。";

struct Rgb {
  int r, g, b;
};

// The background: a dim gradient that never comes near white, so that
// lit text stands out from it.
Rgb BackgroundAt(int x, int y) { return {40 + x * 120 / (kWidth - 1), 30 + y * 100 / (kHeight - 1), 90}; }
const Rgb kCellColor[kCells] = {{220, 60, 60}, {60, 200, 80}, {70, 90, 230}};

RGBAImage MakeBackground() {
  RGBAImage image(0, kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = BackgroundAt(x, y);
      uint8_t* p = image.pixel(x, y);
      p[0] = static_cast<uint8_t>(c.b);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.r);
      p[3] = 255;
    }
  }
  return image;
}

// A figure: a head over a body in one colour, transparent around them, with
// a soft edge two pixels wide.
RGBAImage MakeCell(int n) {
  RGBAImage image(0, kCellWidth, kCellHeight);
  const auto inside = [](double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return 1.0 - (dx * dx + dy * dy);
  };
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const double head = inside(x, y, 128, 90, 70, 80);
      const double body = inside(x, y, 128, 400, 120, 240);
      const double edge = std::max(head, body) * 40.0;
      const int alpha = edge <= 0 ? 0 : edge >= 1 ? 255 : static_cast<int>(edge * 255);
      uint8_t* p = image.pixel(x, y);
      p[0] = static_cast<uint8_t>(kCellColor[n].b);
      p[1] = static_cast<uint8_t>(kCellColor[n].g);
      p[2] = static_cast<uint8_t>(kCellColor[n].r);
      p[3] = static_cast<uint8_t>(alpha);
    }
  }
  return image;
}

// The game: a 1280 x 720 screen, the picture folders and a message window
// along the bottom. SDL's offscreen driver has a 1024 x 768 desktop, where
// the window takes its second size, 1024 x 576, and the present copy scales
// the screen into it; a real display shows it at 1280 x 720. False with the
// reason when a file cannot be written.
bool WriteGame(const std::filesystem::path& dir, std::string* why) {
  std::filesystem::create_directories(dir / "image");
  std::filesystem::create_directories(dir / "cell");
  std::ofstream(dir / "game.scm")
      << "(:resource (:font-0-type 0) (:font-0-name \"IPAGothic\")\n"
         "  (:image-basedir \"image\") (:image-basename \"bg\") (:image-num-digits 3) (:image-extension \"png\")\n"
         "  (:cellimage-basedir \"cell\") (:cellimage-basename \"cell\") (:cellimage-num-digits 3)\n"
         "  (:cellimage-extension \"png\"))\n"
         "(:window (:window-width 1280) (:window-height 720) (:window-width-1 1024) (:window-height-1 576))\n"
         "(:message-window (entryMap (0 (window-position-x . 140) (window-position-y . 530)\n"
         "  (window-width . 1000) (window-height . 176) (ta-offset-x . 28) (ta-offset-y . 24)\n"
         "  (ta-width . 944) (ta-height . 132) (ta-bg-amikake . #t) (ta-font-size . 24)\n"
         "  (ta-linenum . 4) (ta-chars-per-line . 78) (ta-ruby-font-size . 10) (ta-ruby-line-pitch . 2))))\n";
  const auto save = [&](const std::filesystem::path& path, RGBAImage image) {
    if (SaveImageFile(platform::FromUtf8(path.string()), RGBAImageRef(std::move(image)), true, false) == 0) return true;
    *why = "cannot write " + path.string();
    return false;
  };
  if (!save(dir / "image" / "bg001.png", MakeBackground())) return false;
  for (int n = 0; n < kCells; ++n) {
    if (!save(dir / "cell" / ("cell00" + std::to_string(n + 1) + ".png"), MakeCell(n))) return false;
  }
  return true;
}

// Whether a point shows the colour, give or take filtering.
bool Near(const RGBAImageRef& image, int x, int y, Rgb want) {
  const uint8_t* p = image->pixel(x, y);
  return std::abs(p[2] - want.r) <= 8 && std::abs(p[1] - want.g) <= 8 && std::abs(p[0] - want.b) <= 8;
}

// The scene of the game, set up through the scene commands as scripts do.
class EngineScene {
 public:
  // oneGlyph: each frame reveals or hides one glyph instead of marking the
  // whole screen changed.
  EngineScene(GameEnvironment* env, bool oneGlyph) : env_(env), oneGlyph_(oneGlyph) {}

  bool start(std::string* why) {
    if (!sceneInit(env_) || getDeviceKind() != 100) {
      *why = "the scene did not start on the OpenGL device";
      return false;
    }
    device_ = static_cast<GDevGL*>(GDevFactory::device);
    windowWidth_ = device_->backBufferWidth();
    windowHeight_ = device_->backBufferHeight();
    sceneBG_changePicture(0, u"image/bg001.png", -1, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int n = 1; n <= kCells; ++n) {
      const std::u16string picture = u"cell/cell00" + std::u16string(1, static_cast<char16_t>(u'0' + n)) + u".png";
      const CellFields fields{kCellAnchor, kCellX[n - 1], 0, kCellWidth, kCellHeight, -1, 0, 0, 0, 255, n};
      sceneFG_changeCell(n, 0, picture, fields, 0, 0, 0, 0, 0);
    }
    CurrentSceneFacade()->msgSetConfig(&env_->messageWindowTable().at(0));
    sceneMsg_setVisible(true);
    sceneMsg_showText(kPage, 0);
    return true;
  }

  void frame(int64_t n) {
    if (oneGlyph_) {
      // The first line shows all but its last glyph, then all of it.
      GUITextLine3* line = GetGlobalScene()->msgTextArea()->line(0);
      line->setVisibleCount(n % 2 ? -1 : line->totalSteps() - 1);
    } else {
      GUIChangedFlag = 1;
    }
    FrameStep(true);
    device_->finish();
  }

  // After the warm-up: the picture the scene draws holds the background,
  // every cell and lit text in the message window.
  bool showsTheScene(std::string* why) {
    ZEPTextureRef target;
    RGBAImageRef image;
    if (GetTextureManager().createBlank(target, kWidth, kHeight, 1, 3) != 0 ||
        !RenderToTexture(GetGlobalScene()->getRoot(), &target, true, &image, 0) || !image) {
      *why = "the scene could not be read back";
      return false;
    }
    if (!Near(image, 20, 20, BackgroundAt(20, 20))) {
      *why = "no background picture";
      return false;
    }
    for (int n = 0; n < kCells; ++n) {
      if (!Near(image, kWidth / 2 + kCellX[n], kHeight - kCellHeight / 2, kCellColor[n])) {
        *why = "foreground cell " + std::to_string(n + 1) + " missing";
        return false;
      }
    }
    int lit = 0;
    for (int y = 554; y < 686; ++y) {
      for (int x = 168; x < 1112; ++x) {
        const uint8_t* p = image->pixel(x, y);
        lit += p[0] > 220 && p[1] > 220 && p[2] > 220;
      }
    }
    if (lit < 1000) {
      *why = "the message window shows no text";
      return false;
    }
    return true;
  }

  // The window's client size, which the present copy fills.
  int windowWidth() const { return windowWidth_; }
  int windowHeight() const { return windowHeight_; }

  void stop() {
    sceneRelease();
    DestroyMainWindow();
    GetFontRendererTable().clear();
  }

 private:
  GameEnvironment* env_;
  bool oneGlyph_;
  GDevGL* device_ = nullptr;
  int windowWidth_ = 0;
  int windowHeight_ = 0;
};

// The least a frame of that screen costs: the background alone, one
// full-screen textured quad, blended as the device draws pictures, then the
// present copy into a window of the engine's window size.
class RawScene {
 public:
  RawScene(int windowWidth, int windowHeight) : windowWidth_(windowWidth), windowHeight_(windowHeight) {}

  bool start(std::string* why) {
    if (!screen_.start(u"scene frame bench raw", kWidth, kHeight, windowWidth_, windowHeight_, why)) return false;
    const RGBAImage picture = MakeBackground();
    texture_ = raw_gl::MakeTexture(GL_RGBA8, kWidth, kHeight, GL_BGRA, picture.pixels.data());
    raw_gl::Vertex quad[4];
    raw_gl::QuadVertices(0, 0, kWidth, kHeight, quad);
    screen_.setVertices(quad);
    return true;
  }

  void frame(int64_t) {
    const float black[4] = {0, 0, 0, 1};
    screen_.beginScreen(black);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    screen_.present();
    glFinish();
  }

  void stop() {
    if (screen_.hasContext()) glDeleteTextures(1, &texture_);
    texture_ = 0;
    screen_.stop();
  }

 private:
  int windowWidth_;
  int windowHeight_;
  raw_gl::Screen screen_;
  GLuint texture_ = 0;
};

// One round of one side: a fresh set-up, a few untimed frames, the picture
// checked when asked, then kFramesPerRound timed ones. False (with the
// reason) when it cannot start or, checked, draws the wrong picture.
template <class Scene>
bool TimeRound(Scene& scene, bool check, double* seconds, std::string* why) {
  bool ok = scene.start(why);
  int64_t frame = 0;
  for (int i = 0; ok && i < kWarmUpFrames; ++i) scene.frame(frame++);
  if constexpr (requires { scene.showsTheScene(why); }) {
    if (ok && check) ok = scene.showsTheScene(why);
  }
  if (ok) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) scene.frame(frame++);
    *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  scene.stop();
  return ok;
}

// Restores the working folder it found.
class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDir() { std::filesystem::current_path(old_); }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  std::filesystem::path old_;
};

void BM_GameFrame1280x720(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zep-scene-frame-bench";
  std::string why;
  double engineSeconds = 0;
  double glyphSeconds = 0;
  double rawSeconds = 0;
  int windowWidth = 0;
  int windowHeight = 0;
  const int64_t frames = int64_t{kRounds} * kFramesPerRound;
  if (!WriteGame(dir, &why)) {
    state.SkipWithError(why.c_str());
  } else {
    CurrentDir cwd(dir);
    GameEnvironment env(platform::FromUtf8(dir.string()), {u"."}, {});
    if (!env.init(u"game.scm") || env.messageWindowTable().count(0) == 0) state.SkipWithError("the game did not load");
    for (auto _ : state) {
      for (int round = 0; round < kRounds && !state.error_occurred(); ++round) {
        // The whole frames go first in even rounds, the raw ones first in
        // odd ones; the engine's first round tells the window size.
        for (int side = 0; side < 3; ++side) {
          const int kind = round % 2 == 0 ? side : 2 - side;  // 0 whole, 1 one glyph, 2 raw
          bool ok = false;
          if (kind < 2) {
            EngineScene scene(&env, kind == 1);
            ok = TimeRound(scene, round == 0 && kind == 0, kind == 0 ? &engineSeconds : &glyphSeconds, &why);
            if (kind == 0) {
              windowWidth = scene.windowWidth();
              windowHeight = scene.windowHeight();
            }
          } else {
            RawScene scene(windowWidth, windowHeight);
            ok = TimeRound(scene, false, &rawSeconds, &why);
          }
          if (!ok) {
            state.SkipWithError(((kind < 2 ? "engine: " : "raw OpenGL: ") + why).c_str());
            break;
          }
        }
      }
      state.SetIterationTime(engineSeconds / static_cast<double>(frames));
    }
  }
  std::filesystem::remove_all(dir);
  if (state.error_occurred()) return;
  const double fps = static_cast<double>(frames) / engineSeconds;
  const double rawFps = static_cast<double>(frames) / rawSeconds;
  state.counters["fps"] = fps;
  state.counters["raw_fps"] = rawFps;
  state.counters["ratio"] = fps / rawFps;
  state.counters["glyph_fps"] = static_cast<double>(frames) / glyphSeconds;
  state.counters["glyph_over_whole"] = glyphSeconds / engineSeconds;
  state.counters["window_width"] = windowWidth;
  state.counters["window_height"] = windowHeight;
}
// One iteration holds every round; its time is the engine's mean frame time.
BENCHMARK(BM_GameFrame1280x720)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  raw_gl::UseHeadlessDefaults();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
