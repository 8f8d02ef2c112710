// Settings as a real game makes them, slot after slot: each save a snapshot
// with 2,000 word variables, 20 frames, 50 cells and 50 parts (about 50 KB
// of text a slot). The settings benchmark times files of them, and a test
// reads the largest the writer makes (slots up to the text cap). Also the
// dense slots an older build wrote past what the reader now holds.
#pragma once

#include <cstdint>
#include <string>

#include "core/cell_printer.h"
#include "core/shared_ref.h"
#include "core/string_util.h"
#include "core/tokenizer.h"
#include "gamestate/save_records.h"
#include "gamestate/system_settings.h"

inline SharedRef<SavedGameState> LargeSnapshot(int32_t slot) {
  auto* state = new SavedGameState;
  state->lastSPID = slot;
  for (int32_t i = 0; i < 2000; ++i) state->word.push_back(i * 7919 + slot + 1);
  for (int32_t f = 0; f < 20; ++f) {
    SavedFrame frame;
    frame.scenario = 100 + f;
    frame.set = f;
    frame.sub = f % 3;
    frame.pc = 40 + f;
    frame.locals.assign(8, f);
    frame.args.assign(4, slot);
    state->userstack.frames.push_back(frame);
  }
  for (int32_t n = 0; n < 50; ++n) {
    SavedCell& cell = state->presentation.cell[n];
    cell.picno = APValue(u"cell/chara" + intToWString(n));
    cell.x = n * 10;
    cell.y = n * 5;
    cell.w = cell.h = 256;
    SavedParts& parts = state->presentation.parts[n];
    parts.partsNo = 100 + n;
    parts.visible = 1;
    parts.x = n * 12;
    parts.y = n * 3;
    parts.text = APValue(u"選択肢の文字列 " + intToWString(n));
    parts.eventno[1] = 500 + n;
    parts.color[0] = 0xFF204060;
  }
  state->presentation.msgwin.text = u"これは保存された台詞です。";
  return SharedRef<SavedGameState>(state);
}

// A few system variables and view flags, and ordinary slots 0..slots-1.
inline SystemSettings LargeSettings(int32_t slots) {
  SystemSettings s;
  for (int32_t i = 0; i < 64; ++i) s.sysflagInt[256 + i] = i + 1;
  for (int32_t i = 0; i < 200; ++i) s.viewFlags[10000 + i % 8][i] = 1;
  for (int32_t slot = 0; slot < slots; ++slot) {
    s.flowMode.storeSave(SaveKind::kOrdinary, slot, -1, LargeSnapshot(slot), 100 + slot,
                         u"第" + intToWString(slot) + u"章", 1700000000 + slot);
  }
  return s;
}

// The writer's plain text for the settings, with no bound on its tree.
inline std::string PrintedText(const SystemSettings& settings, int32_t version) {
  tokenizer::Tokenizer tk;
  TokenizerSupportUtil::MyOStringStream out;
  tokenizer::printCell(settings.toTree(tk, version), out);
  return WStringToMultiByte(out.str());
}

// Its bytes.
inline size_t PrintedSize(const SystemSettings& settings, int32_t version) {
  return PrintedText(settings, version).size();
}

// Ordinary slot n of one frame of `locals` locals, all 0 (two bytes of
// text, a cell and four bytes of snapshot a local).
inline void AddDenseSlot(SystemSettings& s, int32_t n, size_t locals) {
  auto* state = new SavedGameState;
  state->userstack.frames.emplace_back();
  state->userstack.frames.back().locals.assign(locals, 0);
  s.flowMode.storeSave(SaveKind::kOrdinary, n, -1, SharedRef<SavedGameState>(state), n, u"", n);
}

// Slots 0..slots-1 of 60,000 locals: an older build wrote 80 to 90 of them
// with no bound on what reading them takes.
inline SystemSettings DenseSettings(int32_t slots) {
  SystemSettings s;
  for (int32_t n = 0; n < slots; ++n) AddDenseSlot(s, n, 60000);
  return s;
}

// Slots up to the text cap, less one (later slots print a few more
// digits): the largest file the writer makes of them.
inline SystemSettings LargestSettings(int32_t version) {
  const size_t one = PrintedSize(LargeSettings(1), version);
  const size_t slot = PrintedSize(LargeSettings(2), version) - one;
  return LargeSettings(static_cast<int32_t>((save_limit::kMaxFileText - one) / slot));
}
