/*
 * Turns the parsed entries of one disc group of the file list into FileEntry records. Each entry
 * must be a four-element list: a path string, a size, a time and a fourth integer. readFileGroup
 * walks the list cell by cell and rejects the whole group on a badly shaped entry or size. It
 * drops only entries with an unsafe path.
 */
#include "setup/setup_lst.h"

#include <utility>

#include "app/config_reader.h"
#include "core/log.h"
#include "core/tokenizer.h"
#include "setup/safe_path.h"

using tokenizer::Cell;
using tokenizer::Cons;
using tokenizer::Token;

namespace ns_SetupIns {

namespace {

// A size from an integer, or from a string of decimal digits (sizes above
// 2^31 - 1 are written so); false for anything else or beyond the cap.
bool readEntrySize(const Token* token, int64_t* size) {
  if (token->type == Token::kInt) {
    *size = token->value;
  } else if (token->type == Token::kString && !token->text.empty()) {
    int64_t value = 0;
    for (const char16_t c : token->text) {
      if (c < u'0' || c > u'9') return false;
      value = value * 10 + (c - u'0');
      // The check runs after each digit, so value stays at most cap * 10 + 9 and cannot overflow;
      // e.g. "1099511627777" fails at its last digit.
      if (value > kMaxFileEntrySize) return false;
    }
    *size = value;
  } else {
    return false;
  }
  // This also covers an integer token, so a negative or too-large kInt is refused here.
  return *size >= 0 && *size <= kMaxFileEntrySize;
}

}  // namespace

bool readFileGroup(Cell* entries, FileGroup* group) {
  // The walk ends at the first cell that is not a cons, so a non-list tail ends the group without
  // an error.
  for (Cell* c = entries; tokenizer::isCons(c); c = static_cast<Cons*>(c)->cdr) {
    Cell* item = static_cast<Cons*>(c)->car;
    const Token* path = tokenizer::asToken(ListElement(item, 0));
    const Token* size = tokenizer::asToken(ListElement(item, 1));
    const Token* time = tokenizer::asToken(ListElement(item, 2));
    const Token* extra = tokenizer::asToken(ListElement(item, 3));
    if (!path || !size || !time || !extra || path->type != Token::kString || time->type != Token::kInt ||
        extra->type != Token::kInt) {
      return false;
    }
    FileEntry entry;
    if (!readEntrySize(size, &entry.size)) return false;
    // The path is checked after the size, so a bad size fails the group even for an entry that
    // would have been skipped.
    if (!IsSafeRelativePath(path->text)) {
      LogWrite(LOG_WARN, u"st_menu.lst: 不正なパスのファイルを無視します(%s)\n", path->text);
      continue;
    }
    entry.path = path->text;
    entry.time = time->value;
    entry.extra = extra->value;
    group->push_back(std::move(entry));
  }
  return true;
}

}  // namespace ns_SetupIns
