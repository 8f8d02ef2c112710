// Forged settings files through the real app_w. A first run makes a real
// save: a story keeps its variables and opens the save screen, which sets
// system variables and a view flag and saves slots 1, 2 and 3 into a plain
// settings file. Each case then edits that file (a bad entry in one slot, in
// one setting, in the structure; places that do not exist; texts, strings
// and counts over the caps; deep nesting) and a second run's start script
// reports what it finds: which slots hold a save, a system variable and a
// system string, and whether slot 2 loads. What the run logs and keeps as
// ".bak" is checked; each run's peak resident size is recorded, not
// asserted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/ee_codec.h"
#include "platform/utf8.h"
#include "tests/support/app_w_run.h"
#include "tests/support/large_settings.h"

namespace {

const char kGame[] =
    "(:product-info (:product-name . \"Forged Save\") (:savedata-usage . 0) (:savedata-version . 3)\n"
    "  (:savedata-encmode . 0))\n"
    "(:resource (:script-basedir \"scene\") (:script-basename \"scene\") (:script-num-digits 4)\n"
    "  (:script-extension \"scm\") (:font-0-type 0) (:font-0-name \"IPAGothic\")\n"
    "  (:save-basedir \"save\") (:save-syssave-name \"system.dat\")\n"
    "  (:save-syssave-default-name \"default.dat\"))\n"
    "(:window (:window-title \"Forged Save\") (:window-width 160) (:window-height 120))\n";

const char kFirstStart[] = "(a3:define-set (0 0) (a3:call-user-func 6002 100 0))\n";

// The story shows a text (kept in the save's message window), then raises
// the save screen; resumed, it reports and quits.
const char kStory[] =
    "(a3:define-set (0 0)\n"
    "  (a3:eval-noeffect (a3:assign-word 5 -123456))\n"
    "  (a3:call-user-func 4100 6 \"kept string\")\n"
    "  (a3:call-user-func 4300)\n"
    "  (a3:eval-noeffect (a3:assign-word 7 2))\n"
    "  (a3:call-user-func 6003 (a3:idref-word 7) 0)\n"
    "  (a3:call-user-func 4501 777 (a3:idref-word 5))\n"
    "  (a3:call-user-func 6000))\n";

const char kSaveScreen[] =
    "(a3:define-set (0 0)\n"
    "  (a3:eval-noeffect (a3:assign-word 7 13))\n"
    "  (a3:call-user-func 4111 300 7)\n"
    "  (a3:call-user-func 4111 301 8)\n"
    "  (a3:call-user-func 4113 5 \"five\")\n"
    "  (a3:call-user-func 4131 1 42 1)\n"
    "  (a3:call-user-func 4201 1 10 100 \"one\")\n"
    "  (a3:call-user-func 4201 2 20 200 \"two\")\n"
    "  (a3:call-user-func 4201 3 30 300 \"three\")\n"
    "  (a3:call-user-func 6000))\n";

// Reports "4501, 90n, 1" for each slot that holds a save, sysflag 300 as
// "4501, 904, v", system string 5 through string_compare, and 4202's answer
// for slot 2 as "4501, 905, r".
const char kProbe[] =
    "(a3:define-set (0 0)\n"
    "  (a3:call-user-func 4200 1 10 11 12) (a3:call-user-func 4501 901 (a3:idref-reflag))\n"
    "  (a3:call-user-func 4200 2 10 11 12) (a3:call-user-func 4501 902 (a3:idref-reflag))\n"
    "  (a3:call-user-func 4200 3 10 11 12) (a3:call-user-func 4501 903 (a3:idref-reflag))\n"
    "  (a3:call-user-func 4110 300) (a3:call-user-func 4501 904 (a3:idref-reflag))\n"
    "  (a3:call-user-func 4112 5 20) (a3:call-user-func 5001 20 \"\")\n"
    "  (a3:call-user-func 4202 2) (a3:call-user-func 4501 905 (a3:idref-reflag))\n"
    "  (a3:call-user-func 6000))\n";

// text with the first occurrence of `from` after `after` replaced.
std::string Edit(const std::string& text, const std::string& from, const std::string& to,
                 const std::string& after = "") {
  const size_t start = after.empty() ? 0 : text.find(after);
  const size_t at = start == std::string::npos ? std::string::npos : text.find(from, start);
  EXPECT_NE(at, std::string::npos) << from;
  if (at == std::string::npos) return text;
  return text.substr(0, at) + to + text.substr(at + from.size());
}

bool Has(const std::string& output, const std::string& text) { return output.find(text) != std::string::npos; }

class AppWForgedSave : public AppWRun {
 protected:
  void SetUp() override {
    dir_.write("game.scm", kGame + std::string("(:system (:mutex-name . \"") + mutex_ + "\"))\n");
    dir_.write("save/default.dat", "((version . 3))");
    dir_.write("scene/scene9010.scm", kFirstStart);
    dir_.write("scene/scene0100.scm", kStory);
    dir_.write("scene/scene9006.scm", kSaveScreen);
    const platform::ProcessResult saving = run("-d game.scm", kEnvironment);
    ASSERT_EQ(saving.exitCode, 0) << saving.output;
    good_ = ReadWholeFile(dir_.path() / "save/system.dat");
    ASSERT_TRUE(Has(good_, "(saveData (1 ")) << good_;
    dir_.write("scene/scene9010.scm", kProbe);
  }

  // Writes the forged file, runs the probe once and records its peak size.
  platform::ProcessResult probe(const std::string& name, const std::string& bytes,
                                const std::string& prefix = "") {
    std::filesystem::remove(dir_.path() / "save/system.dat.bak");
    dir_.write("save/system.dat", bytes);
    platform::ProcessResult result = run("-d game.scm", prefix + kEnvironment);
    std::printf("[ peak ] %-22s %8ld KiB\n", name.c_str(), result.peakResidentKb);
    return result;
  }

  // The slots that hold a save, as "123" (a digit per slot).
  static std::string Slots(const std::string& output) {
    std::string slots;
    for (int n = 1; n <= 3; ++n) {
      if (Has(output, "CallUserFunc(4501, 90" + std::to_string(n) + ", 1)")) slots += std::to_string(n);
    }
    return slots;
  }

  std::string bak() const {
    const std::filesystem::path path = dir_.path() / "save/system.dat.bak";
    return std::filesystem::exists(path) ? ReadWholeFile(path) : std::string("(none)");
  }

  static constexpr const char* kEnvironment = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy";
  std::string good_;
};

// A bad entry costs only itself, a file refused whole names what is wrong;
// either way the file as it was is kept as ".bak" before it is written
// over, and a slot whose place does not exist does not load.
TEST_F(AppWForgedSave, ABadEntryCostsOnlyItselfARefusalNamesItsCauseAndTheFileIsKeptAsBak) {
  const std::string path = "save/system.dat";
  const std::string skipped = "システム設定ファイルの読めない項目を飛ばしました(" + path + ") ";
  const std::string failed = "システム設定ファイルの解析に失敗";
  struct Case {
    const char* name;
    std::string bytes;
    std::string slots;  // the slots that hold a save; none when refused (the default took its place)
    bool text;          // system string 5 kept (sysflag 300 is unless refused)
    std::string warning;
  };
  // One more than a string may hold; slots 4..4100 after slot 3 (4,096 at
  // most) and sysflags 1000..70999 after 300 and 301 (65,536 at most).
  const std::string longText(65537, 'x');
  std::string slots, flags;
  for (int n = 4; n <= 4100; ++n) slots += " (" + std::to_string(n) + " (stateID . 0) (comment . \"x\"))";
  for (int n = 1000; n < 71000; ++n) flags += " (" + std::to_string(n) + " . 1)";
  const size_t one = good_.find("\"one\"");
  const std::vector<Case> cases = {
      {"good", good_, "123", true, ""},
      {"slot_not_a_record", Edit(good_, "(2 (routeID", "(2 7 (routeID", "(saveData"), "13", true,
       skipped + "flowmodestate/saveData slot 2"},
      {"slot_numbered_by_text", Edit(good_, "(2 (routeID", "(\"2\" (routeID", "(saveData"), "13", true,
       skipped + "flowmodestate/saveData element 2"},
      {"slots_over_count", Edit(good_, "(sceneno . 30))", "(sceneno . 30))" + slots), "123", true,
       skipped + "flowmodestate/saveData slot 4097"},
      {"sysflags_over_count", Edit(good_, "(301 . 8)", "(301 . 8)" + flags), "123", true,
       skipped + "sysflag/sysflag-int 66536"},
      {"sysflag_text_key", Edit(good_, "(sysflag-int ", "(sysflag-int (\"k\" . 1) "), "123", true,
       skipped + "sysflag/sysflag-int element 1"},
      {"sysflag_text_over_cap", Edit(good_, "(5 . \"five\")", "(5 . \"" + longText + "\")"), "123", false,
       skipped + "sysflag/sysflag-string 5"},
      {"view_flag_bad_element", Edit(good_, "(resource-view-flag ", "(resource-view-flag (x 1) "), "123", true,
       skipped + "resource-view-flag element 1"},
      {"flowmodestate_atom", Edit(good_, "(flowmodestate ", "(flowmodestate 5 "), "123", true,
       skipped + "flowmodestate element 1"},
      {"message_over_cap", Edit(good_, "(text . \"", "(text . \"" + longText, "(1 (zepstate"), "13", true,
       skipped + "flowmodestate/saveData slot 2"},
      {"deep_nesting",
       Edit(good_, "(version . 3)", "(version . 3) (junk " + std::string(200000, '(') + std::string(200000, ')') + ")"),
       "123", true, ""},
      {"other_version", Edit(good_, "(version . 3)", "(version . 9)"), "", false,
       failed + "(" + path + ") version=9, expected 3"},
      {"no_version", Edit(good_, "(version . 3)", "(odd . 3)"), "", false,
       failed + "(" + path + ") version=none, expected 3"},
      {"root_atom", Edit(good_, "(version . 3)", "(version . 3) 5"), "", false, failed + "(" + path + ") element 2"},
      {"unclosed_string", good_.substr(0, one + 3), "", false,
       failed + ":unclosed string(" + path + ") 1:" + std::to_string(one + 1)},
      {"over_16_mib", Edit(good_, "(version . 3)", "(version . 3) (junk \"" + std::string(17 << 20, 'y') + "\")"), "",
       false, failed + "(" + path + ") larger than 16777216 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::ProcessResult r = probe(c.name, c.bytes);
    ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
    EXPECT_EQ(Slots(r.output), c.slots) << r.output.substr(0, 4000);
    EXPECT_EQ(Has(r.output, "CallUserFunc(4501, 904, 7)"), !c.slots.empty());
    EXPECT_EQ(Has(r.output, "string_compare([five], [])"), c.text);
    if (!c.warning.empty()) {
      EXPECT_TRUE(Has(r.output, c.warning)) << r.output.substr(0, 4000);
      EXPECT_EQ(bak(), c.bytes);
    }
    // Slots left out are told once in a box that names where they are kept.
    const bool slotsLeftOut = Has(c.warning, "saveData");
    EXPECT_EQ(Count(r.output, "[Forged Save] セーブデータを"), slotsLeftOut ? 1u : 0u) << r.output.substr(0, 4000);
    EXPECT_EQ(Has(r.output, "件読み込めませんでした。元のファイルを残してあります(save/system.dat.bak)"), slotsLeftOut);
  }

  // Slot 2's newest frame at a place its scenario does not have: slot 2
  // does not load, the others are kept.
  struct Place {
    const char* name;
    std::string from, to, why;
  };
  for (const Place& p : {Place{"pc_past_the_code", "(pc . ", "(pc . 2147483647) (x . ", "pc outside the code"},
                         Place{"pc_negative", "(pc . ", "(pc . -7) (x . ", "pc outside the code"},
                         Place{"missing_scenario", "(sce . 100)", "(sce . 77)", "no such scenario or set"},
                         Place{"missing_set", "(set . 0)", "(set . 5)", "no such scenario or set"}}) {
    SCOPED_TRACE(p.name);
    const platform::ProcessResult r = probe(p.name, Edit(good_, p.from, p.to, "(1 (zepstate"));
    ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
    EXPECT_EQ(Slots(r.output), "123");
    EXPECT_TRUE(Has(r.output, "CallUserFunc(4501, 905, 0)")) << r.output.substr(0, 4000);
    EXPECT_TRUE(Has(r.output, "セーブデータを読み込めません(slot=2, frame=0, ")) << r.output.substr(0, 4000);
    EXPECT_TRUE(Has(r.output, p.why));
  }
}

// A bad entry inside a slot, a state's frame or layer, or a route is named
// by its key path; slots are kept by any number, and past the count cap the
// player's own (0 and up, ascending) before the negative ones, wherever
// the file puts them; the snapshots together keep their memory cap, each
// state past it named.
TEST_F(AppWForgedSave, SubEntriesAreNamedSlotsKeptByNumberAndStatesByTheirMemoryCap) {
  const std::string skipped = "システム設定ファイルの読めない項目を飛ばしました(save/system.dat) flowmodestate/";
  std::string pushing;
  for (int n = -5; n < 0; ++n) pushing += " (" + std::to_string(n) + " (stateID . 0))";
  for (int n = 10000; n < 15000; ++n) pushing += " (" + std::to_string(n) + " (stateID . 0))";
  // Each a few bytes of text and 256 KiB in memory: about 510 fit in 128 MiB.
  constexpr int kLarge = 520;
  std::string large;
  for (int id = 1000; id < 1000 + kLarge; ++id) large += " (" + std::to_string(id) + " (word (65535 . 1)))";
  struct Case {
    const char* name;
    std::string bytes;
    std::string warning;  // empty: read whole, no ".bak"
    std::vector<std::string> written = {};  // in the file the run writes at its end
  };
  const std::string slot = " (routeID . -1) (stateID . 2) (comment . \"n\") (savetime . 5) (sceneno . 5))";
  const Case cases[] = {
      {"comment_a_list", Edit(good_, "(comment . \"two\")", "(comment 1 2)"), skipped + "saveData slot 2/comment"},
      {"frame_locals", Edit(good_, "(local)", "(local x)", "(1 (zepstate"),
       skipped + "stateMap state 1/userstack/stack element 1/local"},
      {"layer_record", Edit(good_, "(layer)", "(layer (4 (mode . 2) 7))", "(1 (zepstate"),
       skipped + "stateMap state 1/zepstate/layer/layer 4"},
      {"route_steps", Edit(good_, "(routeMap)", "(routeMap (0 (stateIDPerSPList (1 . 0) x)))"),
       skipped + "routeMap route 0/stateIDPerSPList"},
      {"slots_any_number",
       Edit(Edit(good_, "(1 (routeID", "(-5" + slot + " (1 (routeID"), "(sceneno . 30))",
            "(sceneno . 30)) (70000" + slot),
       "", {"(saveData (-5" + slot + " (1 (routeID", "(sceneno . 30)) (70000" + slot}},
      {"slots_pushing_first", Edit(good_, "(saveData (1 ", "(saveData" + pushing + " (1 "),
       skipped + "saveData slot -1\n"},
      {"states_over_memory", Edit(good_, ") (saveData", large + ") (saveData"), skipped + "stateMap state "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::ProcessResult r = probe(c.name, c.bytes);
    ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
    EXPECT_EQ(Slots(r.output), "123") << r.output.substr(0, 4000);
    EXPECT_TRUE(Has(r.output, "CallUserFunc(4501, 905, 1)")) << r.output.substr(0, 4000);
    if (c.warning.empty()) {
      EXPECT_FALSE(Has(r.output, "飛ばしました")) << r.output.substr(0, 4000);
      EXPECT_EQ(bak(), "(none)");
    } else {
      EXPECT_TRUE(Has(r.output, c.warning)) << r.output.substr(0, 4000);
      EXPECT_EQ(bak(), c.bytes);
    }
    for (const std::string& text : c.written) EXPECT_TRUE(Has(ReadWholeFile(dir_.path() / "save/system.dat"), text));
  }

  // The states past the cap are the last ones, each named.
  const platform::ProcessResult r = probe("states_over_memory", cases[6].bytes);
  int dropped = 0;
  while (Has(r.output, skipped + "stateMap state " + std::to_string(1000 + kLarge - 1 - dropped) + "\n")) ++dropped;
  EXPECT_GT(dropped, 0);
  EXPECT_LT(dropped, 32);
  EXPECT_FALSE(Has(r.output, skipped + "stateMap state " + std::to_string(1000 + kLarge - 1 - dropped) + "\n"));
  size_t named = 0;
  for (size_t at = r.output.find(skipped); at != std::string::npos; at = r.output.find(skipped, at + 1)) ++named;
  EXPECT_EQ(named, static_cast<size_t>(dropped)) << r.output.substr(0, 4000);
}

// Small compressed files that would take much memory to read, each loaded
// under an address-space limit of the good run's peak plus what a read may
// take: a slot's 30-million-character message text is refused before it is
// inflated; texts at the cap made of nothing but lists or empty strings are
// refused once the reader's cells reach their bound, and kept as ".bak".
// The largest file the writer makes (slots up to the cap) reads whole.
TEST_F(AppWForgedSave, FilesThatWouldTakeMuchMemoryAreRefusedAndTheLargestRealFileReadsWhole) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve address space of their own";
  // Slot 2, once loaded, resumes the story, which lays its message out
  // again; without it the run ends.
  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 4202 2)\n"
             "  (a3:eval (a3:bop-equal? (a3:idref-reflag) 1))\n"
             "  (a3:if 1)\n"
             "  (a3:call-user-func 4501 905 0)\n"
             "  (a3:call-user-func 6000)\n"
             "  (a3:label 1)\n"
             "  (a3:call-user-func 4501 905 1)\n"
             "  (a3:call-user-func 6002 -1 0))\n");
  // The good run's peak address space, sampled while it runs (a high-water
  // mark, so the last sample is near its end). One malloc arena in every
  // run: each thread's own arena reserves address space it may never use.
  const std::string oneArena = "GLIBC_TUNABLES=glibc.malloc.arena_max=1 ";
  dir_.write("save/system.dat", good_);
  const platform::ProcessResult base = platform::RunProcess(
      {"sh", "-c",
       "cd '" + dir_.path().string() + "' && " + oneArena + kEnvironment +
           " ./app_w game.scm >/dev/null 2>&1 & pid=$!; peak=0; "
           "while kill -0 $pid 2>/dev/null; do "
           "v=$(sed -n 's/^VmPeak:[^0-9]*\\([0-9]*\\).*/\\1/p' /proc/$pid/status 2>/dev/null); "
           "[ -n \"$v\" ] && [ \"$v\" -gt \"$peak\" ] && peak=$v; sleep 0.01; done; echo $peak"},
      true);
  const long peakKb = std::atol(base.output.c_str());
  ASSERT_GT(peakKb, 0) << base.output;
  // What one read may take above that: the text at its cap (16 MiB of
  // bytes, 32 MiB decoded), the reader's cells up to their bound (128 MiB)
  // and what the run does with the default meanwhile.
  constexpr long kReadBoundKb = 256L << 10;
  const std::string limit = "prlimit --as=" + std::to_string((peakKb + kReadBoundKb) * 1024) + " env " + oneArena;

  const auto packed = [](const std::string& text) {
    std::vector<uint8_t> block;
    EncodeEEBuffer(&block, reinterpret_cast<const uint8_t*>(text.data()), text.size(), true);
    EXPECT_LT(block.size(), 200000u);
    return std::string(block.begin(), block.end());
  };
  // A junk entry that fills the text up to the 16 MiB cap.
  const size_t room = (size_t{16} << 20) - good_.size() - 16;
  const auto filled = [&](const std::string& junk) {
    return packed(Edit(good_, "(version . 3)", "(version . 3) (junk " + junk + ")"));
  };
  const std::string bound = "システム設定ファイルの解析に失敗(save/system.dat) reading takes more than 134217728 bytes of memory";
  // Numbered elements "(first) (first+1) ..." or "first first+1 ...".
  const auto numbers = [](int first, int count, bool listed) {
    std::string text;
    for (int n = first; n < first + count; ++n) text += listed ? "(" + std::to_string(n) + ") " : std::to_string(n) + " ";
    return text;
  };
  // Snapshots that are nothing but a layer table of 3,000 layers, and view
  // flags of 700 kinds with 4,000 ids each: a few bytes of text each, much
  // more as entries; with the cells they make one total.
  const auto layerStates = [&](int count) {
    std::string states;
    const std::string layers = numbers(0, 3000, true);
    for (int k = 0; k < count; ++k) states += "(" + std::to_string(1000 + k) + " (zepstate (layer (layer " + layers + ")))) ";
    return packed(Edit(good_, "(stateMap ", "(stateMap " + states));
  };
  const std::string ids = numbers(0, 4000, false);
  std::string kinds;
  for (int k = 0; k < 700; ++k) kinds += "(" + std::to_string(20000 + k) + " " + ids + ") ";
  const std::string skipped = "システム設定ファイルの読めない項目を飛ばしました(save/system.dat) ";
  struct Case {
    const char* name;
    std::string bytes;
    std::string warning;
    bool slotTwo = false;  // slot 2 still loads
  };
  const std::vector<Case> cases = {
      {"huge_message_eenz",
       packed(Edit(good_, "(text . \"", "(text . \"" + std::string(30000000, 'x'), "(1 (zepstate")),
       "larger than 16777216 bytes"},
      {"adjacent_empty_strings", filled(std::string(room & ~size_t{1}, '"')), bound},
      {"unclosed_lists", filled(std::string(room, '(')), bound},
      {"spaced_empty_strings", filled([&] {
         std::string text;
         for (size_t n = 0; n < room / 3; ++n) text += "\"\" ";
         return text;
       }()),
       bound},
      {"nested_lists_closed", filled(std::string(room / 2, '(') + std::string(room / 2, ')')), bound},
      // The states past the room give back what their layers took: the
      // slots' own states after them are kept.
      {"layer_entries", layerStates(400), skipped + "flowmodestate/stateMap state ", true},
      {"view_flags", packed(Edit(good_, "(resource-view-flag ", "(resource-view-flag " + kinds)),
       skipped + "resource-view-flag", true},
      // Cells up to 100 MiB, then 600 snapshots of 256 KiB each (word
      // 65535): the two count in one total.
      {"cells_then_states", [&] {
         std::string states;
         for (int k = 0; k < 600; ++k) states += "(" + std::to_string(1000 + k) + " (word (65535 . 1))) ";
         std::string zeros;
         zeros.reserve(size_t{9} << 20);
         for (size_t n = 0; n < (size_t{100} << 20) / 24; ++n) zeros += "0 ";
         return packed(Edit(Edit(good_, "(version . 3)", "(version . 3) (junk " + zeros + ")"), "(stateMap ",
                            "(stateMap " + states));
       }(),
       skipped + "flowmodestate/stateMap state ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::ProcessResult r = probe(c.name, c.bytes, limit);
    EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
    EXPECT_TRUE(Has(r.output, c.warning)) << r.output.substr(0, 4000);
    EXPECT_TRUE(Has(r.output, c.slotTwo ? "CallUserFunc(4501, 905, 1)" : "CallUserFunc(4501, 905, 0)"));
    EXPECT_TRUE(bak() == c.bytes);
  }

  // The writer's largest file: slots of a real game's size up to the cap,
  // read whole (the run writes it again at its end, which takes more than
  // the read). Slot 2's story is not this game's: it is read, not loaded.
  const std::u16string real = platform::FromUtf8((dir_.path() / "largest.dat").string());
  ASSERT_TRUE(LargestSettings(3).writeFile(real, 3, 2, -1, false));
  const platform::ProcessResult r = probe("largest_real_file", ReadWholeFile(dir_.path() / "largest.dat"));
  EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
  EXPECT_FALSE(Has(r.output, "システム設定ファイルの")) << r.output.substr(0, 4000);
  EXPECT_TRUE(Has(r.output, "セーブデータを読み込めません(slot=2, ")) << r.output.substr(0, 4000);
  EXPECT_EQ(bak(), "(none)");
}

}  // namespace
