// The include check itself, run on a small tree of its own: a copy of the
// script in a git work tree (it lists the files with git) holding a few
// engine files that keep every rule, and then one breach at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/test_support.h"

namespace {

struct TreeFile {
  const char* path;
  const char* text;
};

// One file a layer, each including the one below it and the outside
// headers its folder owns; a test may use the headers of the folder it
// mirrors.
const TreeFile kCleanTree[] = {
    {"platform/window.h", "#pragma once\n#include <SDL2/SDL.h>\n#include <unistd.h>\n"},
    {"core/log.h", "#pragma once\n#include \"platform/window.h\"\n"},
    {"app/registry.cpp", "#include \"core/log.h\"\n#include <zlib.h>\n"},
    {"gdev/gdev.h", "#pragma once\n#include \"app/registry.h\"\n#include <GL/gl.h>\n"},
    {"window/main_window.h", "#pragma once\n#include \"gdev/gdev.h\"\n"},
    {"controller/app_controller.cpp", "#include \"window/main_window.h\"\n"},
    {"invoker/invoker.cpp", "#include \"controller/app_controller.h\"\n"},
    {"tests/gdev/read_back_test.cpp", "#include <GL/gl.h>\n#include \"invoker/invoker.h\"\n"},
};

platform::ProcessResult CheckTree(const TempDir& tree, const TreeFile* breach) {
  std::filesystem::create_directories(tree.path() / "tools");
  std::filesystem::copy_file(CHECK_INCLUDES, tree.path() / "tools/check-includes.sh");
  for (const TreeFile& file : kCleanTree) tree.write(file.path, file.text);
  if (breach != nullptr) tree.write(breach->path, breach->text);
  const platform::ProcessResult init = platform::RunProcess({"git", "-C", tree.path().string(), "init", "-q"}, true);
  EXPECT_EQ(init.exitCode, 0) << "git is needed to run the check";
  return platform::RunProcess({"bash", (tree.path() / "tools/check-includes.sh").string()}, true);
}

TEST(CheckIncludes, ATreeThatKeepsTheRulesPasses) {
  TempDir tree;
  const platform::ProcessResult run = CheckTree(tree, nullptr);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("check-includes: ok"), std::string::npos) << run.output;
}

TEST(CheckIncludes, EachBreachFailsAndNamesItsFileAndRule) {
  struct Breach {
    TreeFile file;
    const char* said;
  };
  const Breach breaches[] = {
      {{"scene/layer.cpp", "#include <SDL2/SDL.h>\n"},
       "scene/layer.cpp includes <SDL2/SDL.h>, which only platform/ may include"},
      {{"tests/app/timer_test.cpp", "#include <GL/gl.h>\n"},
       "tests/app/timer_test.cpp includes <GL/gl.h>, which only gdev/ may include"},
      {{"app/event.cpp", "#include \"window/main_window.h\"\n"},
       "app/event.cpp includes \"window/main_window.h\": layer app may not include layer window"},
      {{"controller/scheduler.cpp", "#include \"invoker/invoker.h\"\n"},
       "controller/scheduler.cpp includes \"invoker/invoker.h\": layer controller may not include layer invoker"},
      {{"platform/file.cpp", "#include \"core/log.h\"\n"},
       "platform/file.cpp includes \"core/log.h\": platform/ includes no engine folder"},
  };
  for (const Breach& breach : breaches) {
    SCOPED_TRACE(breach.file.path);
    TempDir tree;
    const platform::ProcessResult run = CheckTree(tree, &breach.file);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(breach.said), std::string::npos) << run.output;
  }
}

}  // namespace
