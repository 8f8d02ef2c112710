/*
 * Looks up numbered entries in the environment's menu, message-window and select-window tables and
 * hands them to the current scene. After a menu or message-window change, the scene re-applies its
 * application-event mask. Every setter returns true even without a scene or environment; only the
 * lookups report a miss, as null or false. The select-window entry is copied by value and falls
 * back to a fixed record.
 */
#include "userfunc/scene_config.h"

#include <utility>
#include <vector>

#include "app/config_windows.h"
#include "app/game_environment.h"
#include "core/log.h"
#include "core/string_util.h"
#include "scene/scene_facade.h"

bool setMenuConfig(int32_t n) {
  SceneFacade* scene = CurrentSceneFacade();
  if (!scene) return true;
  // A negative n skips the lookup, so the scene gets null just as it does for an undefined number.
  scene->menuSetConfig(n >= 0 ? findMenuConfig(n) : nullptr);
  scene->applyAppEventMask();
  return true;
}

const Config::MenuConfigEntry* findMenuConfig(int32_t n) {
  GameEnvironment* env = GetGameEnvironment();
  if (!env) return nullptr;
  const auto it = env->menuTable().find(n);
  // The result points into the environment's table rather than at a copy.
  return it != env->menuTable().end() ? &it->second : nullptr;
}

const Config::MessageWindowConfig* findMsgwinConfig(int32_t n) {
  GameEnvironment* env = GetGameEnvironment();
  if (!env) return nullptr;
  const auto it = env->messageWindowTable().find(n);
  return it != env->messageWindowTable().end() ? &it->second : nullptr;
}

bool setMsgwinConfig(int32_t n, std::u16string_view place) {
  // n < 0: entry 0, else the first entry; n >= 0: entry n. No entry gives
  // the window its default record.
  const Config::MessageWindowConfig* config = findMsgwinConfig(n < 0 ? 0 : n);
  GameEnvironment* env = GetGameEnvironment();
  // A missing environment or an empty table skips both the warning and the fallback, so config
  // stays null.
  if (!config && env && !env->messageWindowTable().empty()) {
    if (n >= 0) {
      LogWriteAt(LOG_WARN, place, u"setMsgwinConfig : メッセージウィンドウ設定がありません(%d)\n", n);
    } else {
      // With entries 3 and 7 and n = -2, entry 0 is missing, so begin() yields entry 3.
      config = &env->messageWindowTable().begin()->second;
    }
  }
  SceneFacade* scene = CurrentSceneFacade();
  if (!scene) return true;
  scene->msgSetConfig(config);
  scene->applyAppEventMask();
  return true;
}

bool clearSelect() {
  if (SceneFacade* scene = CurrentSceneFacade()) scene->selectClear();
  return true;
}

bool findSelectWindowConfig(int32_t n, Config::SelectWindow* out) {
  GameEnvironment* env = GetGameEnvironment();
  if (!env) return false;
  const auto it = env->selectWindowTable().find(n);
  if (it == env->selectWindowTable().end()) return false;
  *out = it->second;
  return true;
}

Config::SelectWindow getSelectWindowConfig(int32_t n) {
  using F = Config::SelectWindow::Field;
  Config::SelectWindow config;
  // On a hit the table entry is used whole, and none of the values below are mixed in.
  if (findSelectWindowConfig(n, &config)) return config;
  // Fields the built-in list does not name keep the record's defaults.
  config[F::kWindowX] = 50;
  config[F::kWindowY] = 100;
  config[F::kWindowWidth] = 700;
  config[F::kWindowHeightBase] = 20;
  config[F::kWindowColorR] = 0;
  config[F::kWindowColorG] = 120;
  config[F::kWindowColorB] = 120;
  config[F::kWindowColorA] = 178;
  config[F::kCursorColorR] = 255;
  config[F::kCursorColorG] = 255;
  config[F::kCursorColorB] = 255;
  config[F::kCursorColorA] = 178;
  config[F::kItemWidth] = 680;
  config[F::kItemHeight] = 32;
  config[F::kItemHeightGap] = 4;
  config[F::kItemOffsetX] = 10;
  config[F::kItemOffsetY] = 10;
  return config;
}

bool showSelect(int32_t configNumber, int32_t mask, std::span<const int32_t> labelNumbers,
                std::span<const std::u16string> texts, std::span<const int32_t> itemNumbers, int32_t flag) {
  (void)itemNumbers;
  const Config::SelectWindow config = getSelectWindowConfig(configNumber);
  std::vector<std::pair<std::u16string, std::u16string>> choices;
  // At most eight items, bounded also by the shorter span. For example, mask 5 with labels 4, 5, 6
  // yields the items "4" and "6".
  for (size_t i = 0; i < 8 && i < labelNumbers.size() && i < texts.size(); ++i) {
    // Casting to unsigned keeps the shift well defined for a negative mask.
    if ((static_cast<uint32_t>(mask) >> i & 1u) == 0) continue;
    choices.emplace_back(intToWString(labelNumbers[i]), texts[i]);
  }
  // The scene gets flag twice: as it is, and as a bool that is true only when it equals 1.
  if (SceneFacade* scene = CurrentSceneFacade()) scene->selectShow(config, flag, choices, flag == 1);
  return true;
}
