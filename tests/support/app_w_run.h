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

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A RIFF WAVE header for 44100 Hz stereo of the given bits whose data chunk
// states dataBytes bytes, with the given format tag.
inline std::string WaveHeader(uint32_t dataBytes, uint16_t tag = 1, uint16_t bits = 16) {
  std::string wave;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wave += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const uint32_t blockAlign = 2u * bits / 8;
  wave += "RIFF";
  put(36 + dataBytes, 4);
  wave += "WAVEfmt ";
  put(16, 4), put(tag, 2), put(2, 2), put(44100, 4), put(44100 * blockAlign, 4), put(blockAlign, 2), put(bits, 2);
  wave += "data";
  put(dataBytes, 4);
  return wave;
}

// frames of 44100 Hz 16-bit stereo, every sample `sample`, so that the
// captured mix shows how often and how long this file played.
inline std::string ConstantWave(uint32_t frames, int16_t sample) {
  std::string wave = WaveHeader(frames * 4);
  for (uint32_t i = 0; i < frames * 2; ++i) {
    wave += static_cast<char>(static_cast<uint16_t>(sample) & 0xFF);
    wave += static_cast<char>(static_cast<uint16_t>(sample) >> 8);
  }
  return wave;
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

  // A game whose first system script ends the run at once.
  void writeGame() {
    writeGame(mutex_);
    dir_.write("scene/scene9010.scm", "(a3:define-set (0 0) (a3:call-user-func 6000))\n");
  }

  TempDir dir_;
  std::string mutex_;
};
