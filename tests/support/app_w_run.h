// A copy of the real app_w in the test's own folder (so an args.txt beside
// the build's binary never changes a run), with the movie module beside it
// as an installation has it, and the command-line runs on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "tests/support/test_support.h"
#include "tests/support/wave_data.h"

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// How many times `part` is in `text`, overlaps counted.
inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class AppWRun : public testing::Test {
 protected:
  AppWRun() {
    std::filesystem::copy_file(ZEP_APP_W, dir_.path() / "app_w");
    std::filesystem::copy_file(ZEP_MOVIE_MODULE, dir_.path() / "libzep_movie.so");
    mutex_ = "zep-invoker-" + dir_.path().filename().string();
  }

  // Runs "<environment> ./app_w <arguments>" in the test's folder; standard
  // error joins standard output.
  platform::ProcessResult run(const std::string& arguments, const std::string& environment = "") {
    const std::string command = "cd '" + dir_.path().string() + "' && " + environment +
                                " ./app_w " + arguments + " 2>&1";
    return platform::RunProcess({"sh", "-c", command}, true);
  }

  // A game named by its configuration text; its scenario files are
  // scene/sceneNNNN.scm.
  void writeGame(const std::string& mutex, const std::string& extra = "") {
    dir_.write("game.scm",
               "(:product-info (:product-name . \"Invoker Test\"))\n"
               "(:system (:mutex-name . \"" + mutex + "\"))\n"
               "(:resource (:script-basedir \"scene\") (:script-basename \"scene\") (:script-num-digits 4)\n"
               "  (:script-extension \"scm\") (:font-0-type 0) (:font-0-name \"IPAGothic\"))\n"
               "(:window (:window-title \"Invoker Test\") (:window-width 160) (:window-height 120))\n" +
                   extra);
  }

  // A game with voices (voice/<group>/v<group><number>.wav, 3 + 4 digits)
  // and saves, whose default save sets full levels and factors for music,
  // effects and voice group 1.
  void writeSoundGame() {
    writeGame(mutex_,
              "(:product-info (:savedata-usage . 0) (:savedata-version . 3))\n"
              "(:resource (:voice-basedir \"voice\") (:voice-scene-num-digits 3) (:voice-voice-num-digits 4)\n"
              "  (:voice-voice-prefix \"v\") (:voice-extension \"wav\")\n"
              "  (:save-basedir \"save\") (:save-syssave-name \"system.dat\")\n"
              "  (:save-syssave-default-name \"default.dat\"))\n");
    dir_.write("save/default.dat",
               "((version . 3) (sysflag (sysflag-int (267 . 9) (306 . 100) (269 . 9) (307 . 100) (271 . 9)"
               " (277 . 9) (308 . 100) (317 . 100)) (sysflag-string)))");
  }

  // A game whose first system script ends the run at once.
  void writeGame() {
    writeGame(mutex_);
    dir_.write("scene/scene9010.scm", "(a3:define-set (0 0) (a3:call-user-func 6000))\n");
  }

  TempDir dir_;
  std::string mutex_;
};
