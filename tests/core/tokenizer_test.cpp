// The S-expression reader: lexer, parser, the constructors writers use and
// the accessors on possibly null cells.
#include "core/tokenizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/cell_printer.h"
#include "core/string_util.h"
#include "platform/utf8.h"
#include "tests/support/test_support.h"

using tokenizer::Cell;
using tokenizer::Cons;
using tokenizer::Token;
using tokenizer::Tokenizer;

namespace {

// Parses the text and prints the root (the list of top-level forms); a
// failed parse gives "<fail>".
std::u16string readBack(Tokenizer& tk, std::u16string_view text) {
  // A failed parse yields "<fail>", which never equals an expected printout, so the comparison
  // fails and shows why; on success the printed root adds one outer pair of parentheses, so "(a)"
  // reads back as "((a))".
  if (!tk.parse(text)) return u"<fail>";
  return tokenizer::toText(tk.root());
}

// Each call uses a fresh Tokenizer, so nothing left by an earlier parse can affect the result.
std::u16string readBack(std::u16string_view text) {
  Tokenizer tk;
  return readBack(tk, text);
}

// The only top-level form of the text, which must parse.
Cell* onlyForm(Tokenizer& tk, std::u16string_view text) {
  // The parser's error text goes into the failure message, so a failing test shows what the parser
  // objected to.
  EXPECT_TRUE(tk.parse(text)) << "error: " << testing::PrintToString(tk.error());
  Cell* root = tk.root();
  EXPECT_TRUE(tokenizer::isCons(root));
  // Empty or blank text leaves a null root, which is not a cons; returning nullptr here stops the
  // cast below from reading through a null pointer.
  if (!tokenizer::isCons(root)) return nullptr;
  EXPECT_EQ(static_cast<Cons*>(root)->cdr, nullptr) << "more than one top-level form";
  return static_cast<Cons*>(root)->car;
}

// The only top-level form, which must be a token.
Token* onlyToken(Tokenizer& tk, std::u16string_view text) {
  // asToken returns null for a list or a null form, so callers get null rather than a miscast
  // Cons.
  Token* t = tokenizer::asToken(onlyForm(tk, text));
  EXPECT_NE(t, nullptr) << "not a token";
  return t;
}

// The integer value of the only form; fails the test when it is not one.
int32_t onlyInt(std::u16string_view text) {
  Tokenizer tk;
  Token* t = onlyToken(tk, text);
  // This is reached only after onlyToken has already failed the test; it returns some int so the
  // caller never dereferences null.
  if (!t) return INT32_MIN + 12345;
  EXPECT_EQ(t->type, Token::kInt);
  return t->value;
}

// The parse error of the text (which must fail with an error text and no root).
std::u16string parseError(std::u16string_view text) {
  Tokenizer tk;
  // A failed parse must also clear the root, so callers cannot pick up a tree left by an earlier
  // parse.
  EXPECT_FALSE(tk.parse(text));
  EXPECT_EQ(tk.root(), nullptr);
  return tk.error();
}

// The text must fail in the lexer: false, no root, no error text, a WARN.
void expectLexerError(std::u16string_view text) {
  LogCapture log;
  Tokenizer tk;
  // Parsing a good text first gives the tokenizer a root, so the checks below prove that the
  // failing parse cleared the root and error rather than finding them never set.
  ASSERT_TRUE(tk.parse(u"(previous)"));
  EXPECT_FALSE(tk.parse(text));
  EXPECT_EQ(tk.root(), nullptr);
  EXPECT_TRUE(tk.error().empty());
  EXPECT_TRUE(log.contains("WARN")) << log.all();
}

// Both the level and the message must appear on the same line; a WARN about something else does
// not count.
bool hasWarn(const LogCapture& log, const std::string& message) {
  for (const std::string& line : log.lines()) {
    if (line.find("WARN") != std::string::npos && line.find(message) != std::string::npos) return true;
  }
  return false;
}

// Thirty distinct characters followed by more, so that a message quoting
// the first thirty can be told from one quoting more.
std::u16string distinctPrefixed(size_t length) {
  // The 30 distinct characters are what a correct message quotes before its "...".
  std::u16string s = u"0123456789ABCDEFGHIJKLMNOPQRST";
  s += u'U';
  // For length 2971 this gives the 30 distinct characters, then 'U', then 2940 'z'; a message that
  // quoted 31 characters would show the 'U' before the "...".
  s.resize(length, u'z');
  return s;
}

// A narrow copy of the same 30 characters, because log lines and expected messages are
// std::string.
const char* kFirst30 = "0123456789ABCDEFGHIJKLMNOPQRST";

}  // namespace

// ---------------------------------------------------------------------------
// Symbols and integers

TEST(TokenizerSymbols, LettersAndPunctuationFormOneSymbol) {
  Tokenizer tk;
  // Leading and trailing blanks are dropped, while every punctuation mark here, including
  // backslash, comma, '@' and '.', continues the one symbol.
  Token* t = onlyToken(tk, u"  foo-bar!$%&*/:<=>?^_{|}~@,\\x.y  ");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kSymbol);
  EXPECT_EQ(t->text, u"foo-bar!$%&*/:<=>?^_{|}~@,\\x.y");
  // A symbol carries no number, so its value stays 0.
  EXPECT_EQ(t->value, 0);
}

TEST(TokenizerSymbols, BlanksAndUnknownCharactersSeparateTokens) {
  EXPECT_EQ(readBack(u"a\tb\r\nc d"), u"(a b c d)");
  // Characters that start no token (here a non-ASCII letter) are skipped.
  EXPECT_EQ(readBack(u"aあb"), u"(a b)");
  // '[' and ']' start no token and are skipped like the non-ASCII letter above.
  EXPECT_EQ(readBack(u"[x]"), u"(x)");
}

TEST(TokenizerSymbols, SignWithoutDigitsIsSymbol) {
  Tokenizer tk;
  // One tokenizer serves every text, because each parse replaces the root; "-1a" stays one symbol,
  // while the unsigned "12abc" below splits in two.
  for (const char16_t* text : {u"-", u"+", u"-x", u"+-1", u"-1a"}) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
    Token* t = onlyToken(tk, text);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type, Token::kSymbol);
    EXPECT_EQ(t->text, text);
  }
}

TEST(TokenizerIntegers, SignedIdentifiersAreIntegers) {
  EXPECT_EQ(onlyInt(u"+7"), 7);
  EXPECT_EQ(onlyInt(u"-12"), -12);
  // "-0" gives 0, and "007" is decimal 7: leading zeros do not select another base.
  EXPECT_EQ(onlyInt(u"-0"), 0);
  EXPECT_EQ(onlyInt(u"42"), 42);
  EXPECT_EQ(onlyInt(u"007"), 7);
  // Both ends of the signed 32-bit range read exactly, with no overflow warning.
  EXPECT_EQ(onlyInt(u"-2147483648"), INT32_MIN);
  EXPECT_EQ(onlyInt(u"2147483647"), INT32_MAX);
}

TEST(TokenizerIntegers, LetterAfterDigitsStartsNewToken) {
  // The digits end at '+', so "1+" is the integer 1 followed by the symbol "+", not a sign.
  EXPECT_EQ(readBack(u"1+"), u"(1 +)");
  EXPECT_EQ(readBack(u"12abc"), u"(12 abc)");
  // The ')' ends the list, so the 4 becomes a second top-level form.
  EXPECT_EQ(readBack(u"(3)4"), u"((3) 4)");

  Tokenizer tk;
  ASSERT_TRUE(tk.parse(u"1+"));
  // cdrOr(root, nullptr) steps to the second top-level link, and carAsToken takes its element.
  Token* one = tokenizer::carAsToken(tk.root());
  Token* plus = tokenizer::carAsToken(tokenizer::cdrOr(tk.root(), nullptr));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(plus, nullptr);
  EXPECT_EQ(one->type, Token::kInt);
  EXPECT_EQ(one->value, 1);
  EXPECT_EQ(plus->type, Token::kSymbol);
  EXPECT_EQ(plus->text, u"+");
}

TEST(TokenizerIntegers, HexadecimalAfterZeroX) {
  EXPECT_EQ(onlyInt(u"0x1F"), 31);
  EXPECT_EQ(onlyInt(u"0x1f"), 31);
  EXPECT_EQ(onlyInt(u"0x0"), 0);
  EXPECT_EQ(onlyInt(u"0x7FFFFFFF"), INT32_MAX);
  // Hex digits stop at 'z', so "0x1fz" is 31 followed by the symbol "z".
  EXPECT_EQ(readBack(u"0x1fz"), u"(31 z)");
  // Without a hexadecimal digit the x is not part of the number.
  EXPECT_EQ(readBack(u"0xg"), u"(0 xg)");
}

TEST(TokenizerIntegers, OverflowWrapsTo32BitsWithOneWarningPerLiteral) {
  // A literal beyond 32 bits keeps its value modulo 2^32 and is named at
  // WARN; one that fits as a signed or an unsigned word is not.
  const std::pair<const char16_t*, int32_t> beyond[] = {
      {u"4294967296", 0},    {u"4294967297", 1},  {u"4294968096", 800}, {u"0x100000001", 1},
      {u"+4294967298", 2},   {u"-4294967297", -1}, {u"-2147483649", INT32_MAX},
      {u"99999999999999999999", 1661992959},
  };
  // These fit in 32 unsigned bits and are reinterpreted as signed: 2147483648 and 0x80000000
  // become INT32_MIN, while 4294967295 and 0xFFFFFFFF become −1.
  const std::pair<const char16_t*, int32_t> within[] = {
      {u"2147483648", INT32_MIN}, {u"4294967295", -1}, {u"0xFFFFFFFF", -1}, {u"0x80000000", INT32_MIN},
      {u"-2147483648", INT32_MIN},
  };
  // Wrapping modulo 2^32, traced: 4294968096 − 4294967296 = 800; −4294967297 + 2·4294967296 =
  // 4294967295, which is −1 as int32; −2147483649 + 4294967296 = 2147483647.
  for (const auto& [text, value] : beyond) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
    LogCapture log;
    EXPECT_EQ(onlyInt(text), value);
    // Exactly one log line, so a literal is reported once and nothing else is logged.
    ASSERT_EQ(log.lines().size(), 1u) << log.all();
    // The message quotes the literal as written, with its sign or 0x prefix, converted to UTF-8
    // for the narrow log.
    EXPECT_TRUE(hasWarn(log, "tokenizer : 整数が32ビットに収まりません(" + platform::ToUtf8(text) + ")")) << log.all();
  }
  for (const auto& [text, value] : within) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
    LogCapture log;
    EXPECT_EQ(onlyInt(text), value);
    // Literals that fit log nothing at all, not even lines at other levels.
    EXPECT_TRUE(log.lines().empty()) << log.all();
  }
  // One warning for each such literal, wherever it stands.
  LogCapture log;
  Tokenizer tk;
  // Two overflowing literals nested in different lists give two lines: one per literal, not one
  // per parse.
  ASSERT_TRUE(tk.parse(u"(:window (:window-width 4294968096) (:window-height 4294968096))"));
  EXPECT_EQ(log.lines().size(), 2u) << log.all();
}

// ---------------------------------------------------------------------------
// Booleans and '#' forms

TEST(TokenizerHash, HashTAndHashFAreBooleans) {
  Tokenizer tk;
  ASSERT_TRUE(tk.parse(u"#t #f"));
  // carAsToken of the root is the first top-level form, here the token for "#t".
  Token* t = tokenizer::carAsToken(tk.root());
  Token* f = tokenizer::carAsToken(tokenizer::cdrOr(tk.root(), nullptr));
  ASSERT_NE(t, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(t->type, Token::kBool);
  EXPECT_EQ(t->value, 1);
  EXPECT_EQ(f->type, Token::kBool);
  EXPECT_EQ(f->value, 0);
  // Only the exact identifiers are booleans.
  Token* sym = onlyToken(tk, u"#true");
  // "#true" is not dropped to "true" either: it stays one symbol with the '#' in its text.
  ASSERT_NE(sym, nullptr);
  EXPECT_EQ(sym->type, Token::kSymbol);
  EXPECT_EQ(sym->text, u"#true");
}

TEST(TokenizerHash, BackslashGivesCharacterCode) {
  // The character after the backslash gives its UTF-16 code: 'A' is 65, '(' is 40, a space is 32.
  EXPECT_EQ(onlyInt(u"#\\A"), 65);
  EXPECT_EQ(onlyInt(u"#\\("), 40);
  EXPECT_EQ(onlyInt(u"#\\ "), 32);
  // 'あ' is U+3042, which is a single UTF-16 unit, so the value is 0x3042.
  EXPECT_EQ(onlyInt(u"#\\あ"), 0x3042);
  // Both characters are consumed: what follows is a new token.
  EXPECT_EQ(readBack(u"(#\\)x)"), u"((41 x))");
}

TEST(TokenizerHash, UFollowedByFourHexDigits) {
  // The four digits are read as hexadecimal: 0x3042 = 12354.
  EXPECT_EQ(onlyInt(u"#u3042"), 12354);
  EXPECT_EQ(onlyInt(u"#uffff"), 0xFFFF);
  EXPECT_EQ(onlyInt(u"#u0041"), 65);
  // Exactly four characters belong to it.
  EXPECT_EQ(readBack(u"#u00410"), u"(65 0)");
  EXPECT_EQ(readBack(u"(#u3042 a)"), u"((12354 a))");
}

TEST(TokenizerHash, SequenceCutByEndOfTextIsLexerError) {
  // Each text ends before the '#' sequence is complete; expectLexerError requires false, no root,
  // an empty error text and a WARN line.
  expectLexerError(u"#\\");
  expectLexerError(u"(a #\\");
  expectLexerError(u"#u");
  expectLexerError(u"#u304");
  expectLexerError(u"x #u30");
  // The bytes after the view's end must not be read either.
  const std::u16string backing = u"#u3042";
  // The view is "#u30", but its backing string goes on with "42"; reading past the view would
  // complete a valid "#u3042" and wrongly succeed.
  expectLexerError(std::u16string_view(backing).substr(0, 4));
  const std::u16string backing2 = u"#\\A";
  // Here the view is "#\" and the backing string goes on with 'A'.
  expectLexerError(std::u16string_view(backing2).substr(0, 2));
}

TEST(TokenizerHash, DoubleHashContinuesWithSecond) {
  EXPECT_EQ(readBack(u"##t"), u"(#t)");
  EXPECT_EQ(readBack(u"##\\A"), u"(65)");
  EXPECT_EQ(readBack(u"###u0041"), u"(65)");
  // "##" at the end leaves the last '#' as a symbol.
  Tokenizer tk;
  Token* t = onlyToken(tk, u"##");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kSymbol);
  EXPECT_EQ(t->text, u"#");
}

TEST(TokenizerHash, HashAtEndStaysSymbol) {
  Tokenizer tk;
  // A '#' with nothing after it becomes the symbol "#", here the second top-level form.
  ASSERT_TRUE(tk.parse(u"a #"));
  Token* t = tokenizer::carAsToken(tokenizer::cdrOr(tk.root(), nullptr));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kSymbol);
  EXPECT_EQ(t->text, u"#");
}

TEST(TokenizerHash, HashBeforeOtherCharacterIsDropped) {
  // A '#' before a character that starts no '#' form is dropped, and that character reads as
  // usual; uppercase "#T" is not a boolean.
  EXPECT_EQ(readBack(u"#x"), u"(x)");
  EXPECT_EQ(readBack(u"#T"), u"(T)");
  EXPECT_EQ(readBack(u"#(a b)"), u"((a b))");
  EXPECT_EQ(readBack(u"#1"), u"(1)");
  EXPECT_EQ(readBack(u"#\"s\""), u"(\"s\")");
  EXPECT_EQ(readBack(u"# a"), u"(a)");
  Tokenizer tk;
  // A text whose only content is a dropped '#' still parses, with a null root and no error.
  ASSERT_TRUE(tk.parse(u"# "));
  EXPECT_EQ(tk.root(), nullptr);
  // Inside an identifier '#' is an ordinary character.
  Token* t = onlyToken(tk, u"a#b");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text, u"a#b");
}

// ---------------------------------------------------------------------------
// Comments and quote forms

TEST(TokenizerComments, RunToEndOfLine) {
  // A '\r' ends a comment just as '\n' does, and a ';' right after a token or ')' starts one.
  EXPECT_EQ(readBack(u"; header\n(a) ; note\r(b);x\n c"), u"((a) (b) c)");
  // The '(' inside the comment opens nothing, so no unclosed list follows.
  EXPECT_EQ(readBack(u"a;(b\nc"), u"(a c)");
}

TEST(TokenizerComments, CommentAtEndOfTextSucceeds) {
  EXPECT_EQ(readBack(u"(a b) ; trailing"), u"((a b))");
  Tokenizer tk;
  // Text holding only a comment succeeds with a null root and is not reported as unclosed.
  ASSERT_TRUE(tk.parse(u"; only a comment"));
  EXPECT_EQ(tk.root(), nullptr);
  EXPECT_FALSE(tk.unclosed());
  // A comment at the end does not close an open list.
  ASSERT_TRUE(tk.parse(u"(a ; )"));
  // The ')' was inside the comment, so the list stays open: parse still returns true but sets
  // unclosed().
  EXPECT_TRUE(tk.unclosed());
}

TEST(TokenizerQuote, QuotedSymbolReadsAsQuoteList) {
  Tokenizer tk;
  // A quote before a symbol wraps it as the two-element list (quote x).
  Cell* form = onlyForm(tk, u"'x");
  EXPECT_EQ(tokenizer::toText(form), u"(quote x)");
  Token* head = tokenizer::carAsToken(form);
  ASSERT_NE(head, nullptr);
  // The head is a real symbol token whose text is "quote", not a special marker.
  EXPECT_TRUE(head->isSymbol(u"quote"));
  EXPECT_EQ(readBack(u"(a 'b c)"), u"((a (quote b) c))");
  EXPECT_EQ(readBack(u"'foo-bar"), u"((quote foo-bar))");
}

TEST(TokenizerQuote, QuoteBeforeAnythingElseIsIgnored) {
  // A quote before a list, number, string or blank is dropped, and nothing gets wrapped.
  EXPECT_EQ(readBack(u"'(1 2)"), u"((1 2))");
  EXPECT_EQ(readBack(u"' x"), u"(x)");
  EXPECT_EQ(readBack(u"'1"), u"(1)");
  EXPECT_EQ(readBack(u"'\"s\""), u"(\"s\")");
  Tokenizer tk;
  // A lone quote reads nothing: success with a null root.
  ASSERT_TRUE(tk.parse(u"'"));
  EXPECT_EQ(tk.root(), nullptr);
}

// ---------------------------------------------------------------------------
// Strings

TEST(TokenizerStrings, CharactersUpToNextQuoteWithoutEscapes) {
  Tokenizer tk;
  // Inside a string, ';', parentheses, quote, '#' and backslash mean nothing; "\\n" stays a
  // backslash followed by 'n'.
  Token* t = onlyToken(tk, u"\"a;b (c) 'd #t \\n\"");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kString);
  EXPECT_EQ(t->text, u"a;b (c) 'd #t \\n");
  EXPECT_EQ(t->value, 0);

  t = onlyToken(tk, u"\"\"");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kString);
  EXPECT_TRUE(t->text.empty());

  // Two strings with no blank between them are still two tokens.
  EXPECT_EQ(readBack(u"(\"a\"\"b\")"), u"((\"a\" \"b\"))");
}

TEST(TokenizerStrings, JapaneseTextKeptAsIs) {
  Tokenizer tk;
  // A newline inside a string is kept in its text.
  Token* t = onlyToken(tk, u"\"こんにちは、世界。\n二行目\"");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kString);
  EXPECT_EQ(t->text, u"こんにちは、世界。\n二行目");
}

TEST(TokenizerStrings, DefaultLimitAccepts2970Characters) {
  Tokenizer tk;
  // 2970 characters is the longest string the default limit accepts.
  const std::u16string body(2970, u'a');
  Token* t = onlyToken(tk, u"\"" + body + u"\"");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text, body);
}

TEST(TokenizerStrings, DefaultLimitRefuses2971Characters) {
  LogCapture log;
  Tokenizer tk;
  // Refusal of an over-long string shows only in the log: parse returns false, the root is null
  // and the error text stays empty.
  EXPECT_FALSE(tk.parse(u"(a \"" + distinctPrefixed(2971) + u"\")"));
  EXPECT_EQ(tk.root(), nullptr);
  EXPECT_TRUE(tk.error().empty());
  // The message quotes the first 30 characters and then "...", checked through the distinct
  // prefix.
  EXPECT_TRUE(hasWarn(log, std::string("文字列が長すぎます(") + kFirst30 + "...)")) << log.all();
}

TEST(TokenizerStrings, NoLimitReadsLongerStrings) {
  // With kNoStringLimit, a string of 20000 characters reads whole.
  Tokenizer tk(Tokenizer::kNoStringLimit);
  const std::u16string body = distinctPrefixed(20000);
  Token* t = onlyToken(tk, u"\"" + body + u"\"");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kString);
  EXPECT_EQ(t->text, body);
}

TEST(TokenizerStrings, CustomLimitIsInclusive) {
  // Limit 5 accepts a length of exactly 5 and refuses 6, so the limit is inclusive.
  Tokenizer tk(5);
  EXPECT_TRUE(tk.parse(u"\"12345\""));
  LogCapture log;
  EXPECT_FALSE(tk.parse(u"\"123456\""));
  // The message starts with the refused string's own text.
  EXPECT_TRUE(hasWarn(log, "文字列が長すぎます(123456")) << log.all();
}

TEST(TokenizerIdentifiers, IdentifierOf3000CharactersIsRefused) {
  {
    Tokenizer tk;
    // 2999 characters is the longest identifier accepted.
    const std::u16string name(2999, u'a');
    Token* t = onlyToken(tk, name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, name);
  }
  LogCapture log;
  Tokenizer tk;
  // 3000 characters is refused the same way as a long string: false, null root, empty error text
  // and a warning.
  EXPECT_FALSE(tk.parse(u"(" + std::u16string(3000, u'a') + u")"));
  EXPECT_EQ(tk.root(), nullptr);
  EXPECT_TRUE(tk.error().empty());
  EXPECT_TRUE(hasWarn(log, "識別子が長すぎます(")) << log.all();
}

TEST(TokenizerIdentifiers, LongIdentifierWarningQuotesFirst30) {
  LogCapture log;
  Tokenizer tk;
  std::u16string name = u"abcdefghijklmnopqrstuvwxyzABCD";  // 30 characters
  name += u'E';
  // The name is 4000 characters, well over the limit, with distinct characters only in its first
  // 30.
  name.resize(4000, u'q');
  EXPECT_FALSE(tk.parse(name));
  EXPECT_TRUE(hasWarn(log, "識別子が長すぎます(abcdefghijklmnopqrstuvwxyzABCD...)")) << log.all();
  // A quoted identifier obeys the same limit.
  log.clear();
  // The quote does not hide the identifier from the length check.
  EXPECT_FALSE(tk.parse(u"'" + name));
  EXPECT_TRUE(log.contains("識別子が長すぎます")) << log.all();
}

// ---------------------------------------------------------------------------
// Dotted pairs and parse errors

TEST(TokenizerDots, DottedPairReadsAsOneCons) {
  Tokenizer tk;
  // A dotted pair is a single Cons whose cdr is the token b itself, not a further link.
  Cell* form = onlyForm(tk, u"(a . b)");
  ASSERT_TRUE(tokenizer::isCons(form));
  Cons* pair = static_cast<Cons*>(form);
  ASSERT_NE(tokenizer::asToken(pair->car), nullptr);
  ASSERT_NE(tokenizer::asToken(pair->cdr), nullptr);
  EXPECT_TRUE(tokenizer::asToken(pair->car)->isSymbol(u"a"));
  EXPECT_TRUE(tokenizer::asToken(pair->cdr)->isSymbol(u"b"));
  EXPECT_EQ(tokenizer::toText(form), u"(a . b)");
}

TEST(TokenizerDots, DottedPairPrintsBack) {
  // readBack's outer parentheses are the root list; the inner text is the pair as written.
  EXPECT_EQ(readBack(u"(a . b)"), u"((a . b))");
  EXPECT_EQ(readBack(u"(1 . \"s\")"), u"((1 . \"s\"))");
  EXPECT_EQ(readBack(u"((a . 1) (b . 2))"), u"(((a . 1) (b . 2)))");
  // A list after the dot continues the chain.
  EXPECT_EQ(readBack(u"(a . (b c))"), u"((a b c))");
  // Per this check, "(a . ())" prints back as "(a)".
  EXPECT_EQ(readBack(u"(a . ())"), u"((a))");
}

TEST(TokenizerDots, SeveralElementsBeforeDotMakeImproperList) {
  Tokenizer tk;
  Cell* form = onlyForm(tk, u"(a b . c)");
  EXPECT_EQ(tokenizer::toText(form), u"(a b . c)");
  Token* a = tokenizer::carAsToken(form);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isSymbol(u"a"));
  Cell* rest = tokenizer::cdrOr(form, nullptr);
  Token* b = tokenizer::carAsToken(rest);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->isSymbol(u"b"));
  // After "b" the second link's cdr is the token c itself, not a cons; this is what makes the list
  // improper.
  Token* c = tokenizer::asToken(tokenizer::cdrOr(rest, nullptr));
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->isSymbol(u"c"));
}

TEST(TokenizerDots, DotWithoutElementBeforeOrAfterFails) {
  // Each text lacks an element before or after its dot, including a dot inside a nested list and
  // one at top level; all give the same message.
  EXPECT_EQ(parseError(u"( . a)"), u"dot must appear inter tokens");
  EXPECT_EQ(parseError(u"(.)"), u"dot must appear inter tokens");
  EXPECT_EQ(parseError(u"(a .)"), u"dot must appear inter tokens");
  EXPECT_EQ(parseError(u"(x (a .) y)"), u"dot must appear inter tokens");
  EXPECT_EQ(parseError(u". a"), u"dot must appear inter tokens");
}

TEST(TokenizerDots, MoreThanOneElementAfterDotFails) {
  // Only one element may follow the dot before ')', whether it is a token or a list.
  EXPECT_EQ(parseError(u"(a . b c)"), u"dot must appear inter tokens");
  EXPECT_EQ(parseError(u"(a . b (c))"), u"dot must appear inter tokens");
}

TEST(TokenizerDots, SecondDotInOneListFails) {
  // A second dot in the same list fails with its own message, whatever follows it.
  EXPECT_EQ(parseError(u"(a . b . c)"), u"dot must not appear twice or more");
  EXPECT_EQ(parseError(u"(a . . b)"), u"dot must not appear twice or more");
  // Dots in different lists are independent.
  EXPECT_EQ(readBack(u"((a . b) . (c . d))"), u"(((a . b) c . d))");
}

TEST(TokenizerParser, LoneCloseParenthesisFails) {
  // A ')' with no open list fails the whole parse, even after a complete form and before a later
  // one.
  EXPECT_EQ(parseError(u")"), u"unbalanced parenthesis");
  EXPECT_EQ(parseError(u"(a))"), u"unbalanced parenthesis");
  EXPECT_EQ(parseError(u"(a) ) (b)"), u"unbalanced parenthesis");
}

TEST(TokenizerParser, NextParseClearsErrorAndRoot) {
  Tokenizer tk;
  ASSERT_TRUE(tk.parse(u"(a)"));
  ASSERT_NE(tk.root(), nullptr);
  // A failed parse drops the earlier root, and the next successful one clears the error again.
  EXPECT_FALSE(tk.parse(u")"));
  EXPECT_EQ(tk.root(), nullptr);
  EXPECT_EQ(tk.error(), u"unbalanced parenthesis");
  EXPECT_TRUE(tk.parse(u"(b)"));
  EXPECT_TRUE(tk.error().empty());
  EXPECT_EQ(tokenizer::toText(tk.root()), u"((b))");
}

TEST(TokenizerParser, RootListsTopLevelFormsInOrder) {
  // Top-level forms keep their order, and an empty list prints as "()".
  EXPECT_EQ(readBack(u"(a b) c 1 \"s\" #t () (d (e (f)))"),
            u"((a b) c 1 \"s\" #t () (d (e (f))))");
}

TEST(TokenizerParser, EmptyTextGivesNullRoot) {
  // Empty text, blank-only text and a default-constructed view all succeed with a null root, no
  // error and no unclosed flag.
  Tokenizer tk;
  ASSERT_TRUE(tk.parse(u"(x)"));
  EXPECT_TRUE(tk.parse(u""));
  EXPECT_EQ(tk.root(), nullptr);
  EXPECT_TRUE(tk.error().empty());
  EXPECT_FALSE(tk.unclosed());
  EXPECT_TRUE(tk.parse(u" \t\r\n  "));
  EXPECT_EQ(tk.root(), nullptr);
  EXPECT_TRUE(tk.parse(std::u16string_view()));
  EXPECT_EQ(tk.root(), nullptr);
}

TEST(TokenizerParser, EmptyListIsNullElement) {
  Tokenizer tk;
  // "()" gives a root link whose element is null: the empty list is read as a null element.
  ASSERT_TRUE(tk.parse(u"()"));
  ASSERT_TRUE(tokenizer::isCons(tk.root()));
  EXPECT_EQ(static_cast<Cons*>(tk.root())->car, nullptr);
  EXPECT_EQ(static_cast<Cons*>(tk.root())->cdr, nullptr);
}

TEST(TokenizerParser, EmbeddedNulStopsReading) {
  // The string holds 7 units with a NUL at index 3, so the view overload receives the part after
  // the NUL as well.
  const std::u16string text(u"(a)\0(b)", 7);
  ASSERT_EQ(text.size(), 7u);
  EXPECT_EQ(readBack(text), u"((a))");
  // Even an error after the NUL is not seen.
  const std::u16string bad(u"(a)\0)))", 7);
  // The unbalanced ')' after the NUL would fail the parse if it were read.
  EXPECT_EQ(readBack(bad), u"((a))");
  Tokenizer tk;
  // The literal decays to a pointer, and that overload stops at the first NUL.
  EXPECT_TRUE(tk.parse(u"(c)\0)"));  // the pointer overload
  EXPECT_EQ(tokenizer::toText(tk.root()), u"((c))");
}

// ---------------------------------------------------------------------------
// Text ending inside a list or string

TEST(TokenizerUnclosed, OpenListIsDroppedWithWarning) {
  LogCapture log;
  Tokenizer tk;
  // The open list was the only form, so the root is null while parse still returns true and sets
  // unclosed().
  EXPECT_TRUE(tk.parse(u"(a b"));
  EXPECT_EQ(tk.root(), nullptr);
  EXPECT_TRUE(tk.error().empty());
  EXPECT_TRUE(tk.unclosed());
  EXPECT_TRUE(log.contains("WARN")) << log.all();
}

TEST(TokenizerUnclosed, FinishedFormsBeforeOpenListAreKept) {
  Tokenizer tk;
  // The closed forms (x) and y are kept; the open list is dropped together with the (b c) it
  // contains.
  EXPECT_TRUE(tk.parse(u"(x) y (a (b c) d"));
  EXPECT_TRUE(tk.unclosed());
  EXPECT_EQ(tokenizer::toText(tk.root()), u"((x) y)");
}

TEST(TokenizerUnclosed, OpenStringEndsAtEndOfText) {
  LogCapture log;
  Tokenizer tk;
  // At top level an open string is kept and ends at the end of the text, and a WARN is logged.
  EXPECT_TRUE(tk.parse(u"a \"tail text"));
  EXPECT_TRUE(tk.unclosed());
  EXPECT_EQ(tokenizer::toText(tk.root()), u"(a \"tail text\")");
  EXPECT_TRUE(log.contains("WARN")) << log.all();

  // A string left open inside a list is dropped with the list.
  EXPECT_TRUE(tk.parse(u"b (c \"x"));
  // The string is still reported open, even though it is dropped with its list.
  EXPECT_TRUE(tk.unclosed());
  EXPECT_EQ(tokenizer::toText(tk.root()), u"(b)");
}

TEST(TokenizerUnclosed, ClosedTextIsNotReportedUnclosed) {
  Tokenizer tk;
  // The first parse sets unclosed(); the balanced parse that follows must clear it and log no
  // WARN.
  ASSERT_TRUE(tk.parse(u"(a"));
  ASSERT_TRUE(tk.unclosed());
  LogCapture log;
  EXPECT_TRUE(tk.parse(u"(a \"b\") \"c\""));
  EXPECT_FALSE(tk.unclosed());
  EXPECT_FALSE(log.contains("WARN")) << log.all();
}

// ---------------------------------------------------------------------------
// Deep nesting

TEST(TokenizerNesting, DeepListsParseAndPrintWithoutRecursion) {
  // The text is 100000 '(' followed by "x" and 100000 ')', for 200001 units in all.
  constexpr size_t kDepth = 100000;
  std::u16string text(kDepth, u'(');
  text += u"x";
  text.append(kDepth, u')');
  Tokenizer tk;
  ASSERT_TRUE(tk.parse(text));
  // The printout adds one more pair around the text for the root list.
  EXPECT_EQ(tokenizer::toText(tk.root()), u"(" + text + u")");

  // Walk down to the innermost symbol.
  Cell* c = tokenizer::carOf(tk.root());
  // Traced for a depth of 1, "(x)": carOf(root) is the list (x), the loop runs 0 times and
  // carAsToken gives x; each extra level adds one step.
  for (size_t i = 0; i < kDepth - 1; ++i) c = tokenizer::carOf(c);
  Token* x = tokenizer::carAsToken(c);
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->isSymbol(u"x"));
}

TEST(TokenizerNesting, DeepEmptyListsAndUnclosedDepth) {
  constexpr size_t kDepth = 100000;
  std::u16string text(kDepth, u'(');
  Tokenizer tk;
  // Only opening parentheses: everything is dropped as unclosed, so the root is null.
  EXPECT_TRUE(tk.parse(text));
  EXPECT_TRUE(tk.unclosed());
  EXPECT_EQ(tk.root(), nullptr);

  // Closed, the same text is 100000 nested empty lists, which must parse and print back whole.
  text.append(kDepth, u')');
  ASSERT_TRUE(tk.parse(text));
  EXPECT_FALSE(tk.unclosed());
  EXPECT_EQ(tokenizer::toText(tk.root()), u"(" + text + u")");
}

TEST(TokenizerNesting, LongFlatListParses) {
  std::u16string text = u"(";
  // 50000 copies of "1 " inside one list.
  for (int i = 0; i < 50000; ++i) text += u"1 ";
  text += u")";
  Tokenizer tk;
  ASSERT_TRUE(tk.parse(text));
  size_t count = 0;
  // Counts links along the cdr chain until one is not a cons; each link holds one of the 1s.
  for (Cell* c = tokenizer::carOf(tk.root()); tokenizer::isCons(c); c = tokenizer::cdrOr(c, nullptr)) ++count;
  EXPECT_EQ(count, 50000u);
}

// Distinct numbers behind a long string under a build limit: whether the
// bound is met by the cells, the string or the table of shared tokens that
// cannot grow any more, the read ends refused (a full table would leave the
// next new number's probe looping).
TEST(TokenizerBuildLimit, ReadsPastTheLimitEndRefused) {
  // pad is the length of the leading string, numbers the count of distinct integers after it, and
  // reads whether parseFile must succeed.
  struct Case {
    size_t pad;
    size_t numbers;
    bool reads;
  };
  for (const Case& c : std::vector<Case>{{0, 1000, true}, {0, 60000, false}, {4000, 60000, false},
                                         {40000, 60000, false}, {150000, 60000, false}, {300000, 60000, false},
                                         // One string past the limit alone.
                                         {600000, 0, false}}) {
    SCOPED_TRACE(testing::Message() << "pad " << c.pad << ", numbers " << c.numbers);
    // A list that starts with the symbol junk and a string of pad 'x' characters.
    std::u16string text = u"(junk \"" + std::u16string(c.pad, u'x') + u"\"";
    // Numbers from 100000 upward, all distinct, so no two of them can share one token.
    for (size_t n = 0; n < c.numbers; ++n) text += u" " + intToWString(static_cast<int32_t>(100000 + n));
    text += u")";
    Tokenizer tk(Tokenizer::kNoStringLimit);
    // 1 << 20 is 1,048,576 bytes.
    tk.setBuildLimit(size_t{1} << 20);
    EXPECT_EQ(tk.parseFile(text), c.reads);
    // A refused read reports kBuildLimitError and no root; a successful one has an empty error
    // text.
    EXPECT_EQ(tk.error(), c.reads ? u"" : Tokenizer::kBuildLimitError);
    EXPECT_EQ(tk.root() != nullptr, c.reads);
  }
}

// A part of a tree its reader is done with is freed, but for the blocks
// it shares with cells made before or after it: its bytes go back to the
// budget, and the rest of the tree stays whole.
TEST(TokenizerBuildLimit, ReleasedConsesGiveTheirBytesBack) {
  std::u16string text = u"(first (";
  for (int n = 0; n < 20000; ++n) text += u"0 ";
  text += u") last)";
  Tokenizer tk;
  ASSERT_TRUE(tk.parse(text));
  // outer is the first link of (first (...) last), middle its second link, and inner the first
  // link of the list of zeros.
  const Cons* outer = static_cast<const Cons*>(tokenizer::carOf(tk.root()));
  const Cons* middle = static_cast<const Cons*>(outer->cdr);
  const Cell* inner = middle->car;
  const Cell* last = inner;
  while (tokenizer::isCons(static_cast<const Cons*>(last)->cdr)) last = static_cast<const Cons*>(last)->cdr;
  // last is the final link of the zero list, reached by walking its cdr chain.
  const size_t used = tk.buildUsed();
  const size_t freed = tk.releaseConsesBetween(inner, last);
  // All but the two blocks (2,730 conses at most each) at its ends.
  EXPECT_GT(freed, (20000 - 2 * 2730) * sizeof(Cons));
  EXPECT_LT(freed, 20000 * sizeof(Cons));
  // buildUsed() goes down by exactly the amount released.
  EXPECT_EQ(tk.buildUsed(), used - freed);
  // Releasing the same range again returns 0, so no bytes are counted back twice.
  EXPECT_EQ(tk.releaseConsesBetween(inner, last), 0u);
  // The link after the released list still leads to "last", so the tree around it stays whole.
  EXPECT_EQ(tokenizer::toText(static_cast<const Cons*>(middle->cdr)->car), u"last");
}

// ---------------------------------------------------------------------------
// Constructors for writers

TEST(TokenizerConstructors, TokensCarryTypeTextAndValue) {
  Tokenizer tk;
  // Each token kind is built directly; an int token keeps an empty text.
  Token* i = tk.makeInt(-9);
  Token* t = tk.makeBool(true);
  Token* f = tk.makeBool(false);
  Token* s = tk.makeSymbol(u"name");
  Token* str = tk.makeString(u"文字");
  ASSERT_TRUE(i && t && f && s && str);
  EXPECT_EQ(i->type, Token::kInt);
  EXPECT_EQ(i->value, -9);
  EXPECT_TRUE(i->text.empty());
  EXPECT_EQ(t->type, Token::kBool);
  EXPECT_EQ(t->value, 1);
  EXPECT_EQ(f->type, Token::kBool);
  EXPECT_EQ(f->value, 0);
  EXPECT_EQ(s->type, Token::kSymbol);
  EXPECT_EQ(s->text, u"name");
  EXPECT_EQ(str->type, Token::kString);
  EXPECT_EQ(str->text, u"文字");
  // Tokens from the constructors carry the same kind tag as parsed tokens.
  EXPECT_EQ(i->kind, Cell::kToken);
}

TEST(TokenizerConstructors, ConsLinksCarAndCdr) {
  Tokenizer tk;
  Token* a = tk.makeSymbol(u"a");
  Token* b = tk.makeSymbol(u"b");
  // Lists are built from the tail backward: the inner cons ends the list with a null cdr.
  Cons* list = tk.cons(a, tk.cons(b, nullptr));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->kind, Cell::kCons);
  EXPECT_EQ(list->car, a);
  ASSERT_TRUE(tokenizer::isCons(list->cdr));
  EXPECT_EQ(static_cast<Cons*>(list->cdr)->car, b);
  EXPECT_EQ(static_cast<Cons*>(list->cdr)->cdr, nullptr);
  EXPECT_EQ(tokenizer::toText(list), u"(a b)");
}

TEST(TokenizerConstructors, AconsPrependsKeyValuePair) {
  Tokenizer tk;
  // A null alist starts a new one; each call puts a (key . value) pair in front.
  Cons* alist = tk.acons(nullptr, u"a", tk.makeInt(1));
  ASSERT_NE(alist, nullptr);
  EXPECT_EQ(tokenizer::toText(alist), u"((a . 1))");
  alist = tk.acons(alist, u"b", tk.makeString(u"two"));
  EXPECT_EQ(tokenizer::toText(alist), u"((b . \"two\") (a . 1))");
  // The value is the list (3), and (c . (3)) prints as (c 3).
  alist = tk.acons(alist, u"c", tk.cons(tk.makeInt(3), nullptr));
  EXPECT_EQ(tokenizer::toText(alist), u"((c 3) (b . \"two\") (a . 1))");

  Cons* pair = static_cast<Cons*>(alist->car);
  ASSERT_TRUE(tokenizer::isCons(pair));
  Token* key = tokenizer::asToken(pair->car);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->type, Token::kSymbol);
  EXPECT_EQ(key->text, u"c");
}

TEST(TokenizerConstructors, MakeTokenFollowsValueType) {
  Tokenizer tk;
  // true gives value 1 and false value 0, both of boolean type.
  Token* t = tk.makeToken(APValue(true));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kBool);
  EXPECT_EQ(t->value, 1);

  t = tk.makeToken(APValue(false));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kBool);
  EXPECT_EQ(t->value, 0);

  t = tk.makeToken(APValue(int32_t{-77}));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kInt);
  EXPECT_EQ(t->value, -77);

  // A default-constructed APValue gives an int token with value 0.
  t = tk.makeToken(APValue());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kInt);
  EXPECT_EQ(t->value, 0);

  t = tk.makeToken(APValue(std::u16string(u"値")));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kString);
  EXPECT_EQ(t->text, u"値");

  // An empty string value still gives a string token, not an int.
  t = tk.makeToken(APValue(u""));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kString);
  EXPECT_TRUE(t->text.empty());
}

TEST(TokenizerConstructors, MakeTokenOfUnknownTypeGivesString) {
  Tokenizer tk;
  APValue v(u"odd");
  // 9 matches none of the types used above, and makeToken falls back to a string token with the
  // value's text.
  v.type = 9;
  Token* t = tk.makeToken(v);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, Token::kString);
  EXPECT_EQ(t->text, u"odd");
}

TEST(TokenizerConstructors, ReverseListReversesIntoNewList) {
  Tokenizer tk;
  ASSERT_TRUE(tk.parse(u"(1 (2 3) #t)"));
  Cell* list = tokenizer::carOf(tk.root());
  // reverseList builds new links over the same elements.
  Cell* reversed = tk.reverseList(list);
  EXPECT_EQ(tokenizer::toText(reversed), u"(#t (2 3) 1)");
  // The original is untouched and the elements are shared.
  EXPECT_EQ(tokenizer::toText(list), u"(1 (2 3) #t)");
  EXPECT_NE(reversed, list);
  // The second element is the same (2 3) cell in both lists, so it was shared, not copied.
  EXPECT_EQ(tokenizer::carOf(tokenizer::cdrOr(reversed, nullptr)),
            tokenizer::carOf(tokenizer::cdrOr(list, nullptr)));

  // Reversing null gives null; a one-element list reverses to an equal list.
  EXPECT_EQ(tk.reverseList(nullptr), nullptr);
  Cell* one = tk.reverseList(tk.cons(tk.makeInt(5), nullptr));
  EXPECT_EQ(tokenizer::toText(one), u"(5)");
}

TEST(TokenizerConstructors, ReverseListImproperTailAddsOneNull) {
  Tokenizer tk;
  // This builds (1 2 . 3), whose last cdr is a token and not null.
  Cell* improper = tk.cons(tk.makeInt(1), tk.cons(tk.makeInt(2), tk.makeInt(3)));
  // Traced: 1 and 2 end up as (2 1), the token tail 3 is not kept, and a null element goes in
  // front, giving (() 2 1).
  Cell* reversed = tk.reverseList(improper);
  EXPECT_EQ(tokenizer::toText(reversed), u"(() 2 1)");
  ASSERT_TRUE(tokenizer::isCons(reversed));
  EXPECT_EQ(static_cast<Cons*>(reversed)->car, nullptr);

  // A lone token is a list with only a tail.
  EXPECT_EQ(tokenizer::toText(tk.reverseList(tk.makeSymbol(u"t"))), u"(())");
}

TEST(TokenizerConstructors, CellsOutliveLaterParses) {
  Tokenizer tk;
  // Cells built before any parse stay readable after two later parses.
  Cons* built = tk.cons(tk.makeSymbol(u"kept"), nullptr);
  ASSERT_TRUE(tk.parse(u"(first)"));
  Cell* firstRoot = tk.root();
  ASSERT_TRUE(tk.parse(u"(second)"));
  EXPECT_EQ(tokenizer::toText(built), u"(kept)");
  // The first root still prints after the second parse has replaced tk.root().
  EXPECT_EQ(tokenizer::toText(firstRoot), u"((first))");
  EXPECT_EQ(tokenizer::toText(tk.root()), u"((second))");
}

// ---------------------------------------------------------------------------
// Accessors

TEST(TokenizerAccessors, KindTestsRejectNull) {
  Tokenizer tk;
  Token* t = tk.makeInt(1);
  // A cons with null car and cdr is still a cons and not a token.
  Cons* c = tk.cons(nullptr, nullptr);
  EXPECT_FALSE(tokenizer::isCons(nullptr));
  EXPECT_FALSE(tokenizer::isToken(nullptr));
  EXPECT_TRUE(tokenizer::isCons(c));
  EXPECT_FALSE(tokenizer::isToken(c));
  EXPECT_TRUE(tokenizer::isToken(t));
  EXPECT_FALSE(tokenizer::isCons(t));
}

TEST(TokenizerAccessors, CdrOrFallsBackOnlyForNonCons) {
  Tokenizer tk;
  Cell* fallback = tk.makeSymbol(u"fallback");
  ASSERT_TRUE(tk.parse(u"(a b)"));
  Cell* list = tokenizer::carOf(tk.root());
  // cdrOr of a cons returns its cdr; here that is the link holding b.
  Cell* rest = tokenizer::cdrOr(list, fallback);
  EXPECT_EQ(tokenizer::toText(rest), u"(b)");
  // The null cdr of the last cons is returned, not the fallback.
  EXPECT_EQ(tokenizer::cdrOr(rest, fallback), nullptr);
  EXPECT_EQ(tokenizer::cdrOr(nullptr, fallback), fallback);
  EXPECT_EQ(tokenizer::cdrOr(tk.makeInt(1), fallback), fallback);
}

TEST(TokenizerAccessors, CddrOrFallsBackAtEachStep) {
  Tokenizer tk;
  Cell* fallback = tk.makeSymbol(u"fallback");
  // The four forms: a three-element list, a one-element list, a dotted pair and a two-element
  // list.
  ASSERT_TRUE(tk.parse(u"(a b c) (a) (a . b) (a b)"));
  Cell* forms = tk.root();
  Cell* abc = tokenizer::carOf(forms);
  Cell* a = tokenizer::carOf(tokenizer::cdrOr(forms, nullptr));
  // cddrOr(forms) is the third top-level link, whose element is the pair (a . b).
  Cell* pair = tokenizer::carOf(tokenizer::cddrOr(forms, nullptr));
  // One more cdr gives the fourth link, which holds (a b).
  Cell* ab = tokenizer::carOf(tokenizer::cdrOr(tokenizer::cddrOr(forms, nullptr), nullptr));
  EXPECT_EQ(tokenizer::toText(tokenizer::cddrOr(abc, fallback)), u"(c)");
  EXPECT_EQ(tokenizer::cddrOr(a, fallback), fallback);     // cdr is null
  EXPECT_EQ(tokenizer::cddrOr(pair, fallback), fallback);  // cdr is a token
  EXPECT_EQ(tokenizer::cddrOr(ab, fallback), nullptr);     // cddr is null
  EXPECT_EQ(tokenizer::cddrOr(nullptr, fallback), fallback);
  // The fallback is itself a token, which is not a cons, so it comes back unchanged.
  EXPECT_EQ(tokenizer::cddrOr(fallback, fallback), fallback);
}

TEST(TokenizerAccessors, AsTokenAndCarAsToken) {
  Tokenizer tk;
  ASSERT_TRUE(tk.parse(u"(x) ((y))"));
  Cell* first = tokenizer::carOf(tk.root());
  Cell* second = tokenizer::carOf(tokenizer::cdrOr(tk.root(), nullptr));

  // The first form is the list (x), so its car is the token x.
  Token* x = tokenizer::carAsToken(first);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->text, u"x");
  EXPECT_EQ(tokenizer::asToken(x), x);
  EXPECT_EQ(tokenizer::asToken(first), nullptr);
  EXPECT_EQ(tokenizer::asToken(nullptr), nullptr);
  EXPECT_EQ(tokenizer::carAsToken(second), nullptr);  // car is a list
  EXPECT_EQ(tokenizer::carAsToken(nullptr), nullptr);
  EXPECT_EQ(tokenizer::carAsToken(x), nullptr);       // not a cons
  // A cons with a null car gives null, not a token.
  EXPECT_EQ(tokenizer::carAsToken(tk.cons(nullptr, nullptr)), nullptr);
  EXPECT_EQ(tokenizer::carOf(nullptr), nullptr);
}

TEST(TokenizerAccessors, IsSymbolNeedsSymbolWithSameText) {
  Tokenizer tk;
  // isSymbol compares text exactly, so a prefix or a different case does not match.
  EXPECT_TRUE(tk.makeSymbol(u"cmd")->isSymbol(u"cmd"));
  EXPECT_FALSE(tk.makeSymbol(u"cmd")->isSymbol(u"cm"));
  EXPECT_FALSE(tk.makeSymbol(u"cmd")->isSymbol(u"CMD"));
  EXPECT_FALSE(tk.makeString(u"cmd")->isSymbol(u"cmd"));
  // An int token has empty text, yet it is not the symbol "".
  EXPECT_FALSE(tk.makeInt(0)->isSymbol(u""));
}

TEST(TokenizerAccessors, GetStringOnlyForSymbolsAndStrings) {
  Tokenizer tk;
  EXPECT_EQ(tk.makeSymbol(u"sym")->getString(), u"sym");
  EXPECT_EQ(tk.makeString(u"文字列")->getString(), u"文字列");
  EXPECT_TRUE(tk.makeInt(12)->getString().empty());
  EXPECT_TRUE(tk.makeBool(true)->getString().empty());
  // A Token built by hand with the int type and a text still gives no string, so getString goes by
  // the type and not by whether text is set.
  Token odd(Token::kInt, u"leftover", 3);
  EXPECT_TRUE(odd.getString().empty());
}

// ---------------------------------------------------------------------------
// Reading files from their bytes

namespace {

// Random S-expression text in the game code page, with the bytes that make
// decoding hard: two-byte characters whose second byte is ASCII ('\', '(',
// '"'), bad pairs, lone first bytes, half-width katakana.
std::string randomCodePageText(uint32_t seed, size_t size) {
  // A linear congruential generator, so each seed always gives the same text.
  uint32_t state = seed;
  auto next = [&](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    // The shift drops the low bits, which repeat with short periods in such a generator, before
    // taking the remainder.
    return (state >> 8) % n;
  };
  const char* const pieces[] = {
      "(",       ")",        " ",      "\n",      "a3:eval",    "-12",      "0x1F",     "4294968096",
      "#t",      "#\\x",     "#\\\x82\xA0", "#u3042", "; note\n", "'sym",     "(a . b)",  "\"",
      "\x82\xA0", "\x95\x5C", "\x83\x28", "\x85\x22", "\x81",      "\xB1",     "\x80",     "\xFD",
      "\x88\x9F", "\xFA\x40", "\xF0\x40", "\x81\x60", "\xE0\x3F", "\xA0",     "\xFF",     "\x87\x40",
  };
  // Pieces are appended until size is reached, so the text may run one piece past it.
  std::string text;
  while (text.size() < size) text += pieces[next(sizeof pieces / sizeof pieces[0])];
  return text;
}

// The log lines without their ticks.
std::vector<std::string> untimed(const LogCapture& log) {
  std::vector<std::string> lines;
  // Keeps the first 8 characters and everything from index 21 on, dropping the 13 between them.
  for (const std::string& line : log.lines()) lines.push_back(line.substr(0, 8) + line.substr(21));
  return lines;
}

}  // namespace

namespace {

// The lines of the links of a tree, depth first.
void collectLines(const Cell* cell, std::vector<uint32_t>* out) {
  // Follows the cdr chain in a loop and recurses only into each car, recording each link's line
  // before those of its element; a token or null has no lines.
  for (const Cell* c = cell; tokenizer::isCons(c); c = static_cast<const Cons*>(c)->cdr) {
    out->push_back(static_cast<const Cons*>(c)->line);
    collectLines(static_cast<const Cons*>(c)->car, out);
  }
}

std::vector<uint32_t> linesOf(const Cell* root) {
  std::vector<uint32_t> out;
  collectLines(root, &out);
  return out;
}

// parseFile() of the bytes gives what parse() of their decoded text gives:
// the same result, tree with its lines, error with its place and log lines,
// and fails where the text is left open.
void expectFileReadsAsText(const std::string& bytes) {
  LogCapture textLog;
  Tokenizer fromText;
  // The bytes are decoded with MultiByteToWString and parsed as text; this is the reference
  // parseFile must match.
  const bool textOk = fromText.parse(MultiByteToWString(bytes.data(), bytes.size()));
  const std::vector<std::string> textLines = untimed(textLog);
  // The text parse's lines are already copied, so they are cleared before the file parse logs.
  textLog.clear();
  LogCapture fileLog;
  Tokenizer fromFile;
  const bool fileOk = fromFile.parseFile(bytes);
  // The same warnings must come out in the same order, apart from their ticks.
  EXPECT_EQ(untimed(fileLog), textLines);
  // The reported places must match even when both reads fail.
  EXPECT_EQ(fromFile.errorAt().line, fromText.errorAt().line);
  EXPECT_EQ(fromFile.errorAt().column, fromText.errorAt().column);
  // parse() accepts text left open and only sets unclosed(), but parseFile() rejects it with one
  // of these two errors.
  if (textOk && fromText.unclosed()) {
    EXPECT_FALSE(fileOk);
    EXPECT_TRUE(fromFile.error() == u"unclosed parenthesis" || fromFile.error() == u"unclosed string");
    return;
  }
  // The text parse's error is printed if the two results differ.
  ASSERT_EQ(fileOk, textOk) << platform::ToUtf8(fromText.error());
  EXPECT_EQ(fromFile.error(), fromText.error());
  if (textOk) {
    EXPECT_EQ(tokenizer::toText(fromFile.root()), tokenizer::toText(fromText.root()));
    // The trees must match in the line each link records, not only in their printed text.
    EXPECT_EQ(linesOf(fromFile.root()), linesOf(fromText.root()));
  }
}

}  // namespace

TEST(TokenizerFile, BytesReadAsTheirDecodedText) {
  // Twelve seeds, each producing about 200000 bytes.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    // Several pieces of the file decoder; the lists balanced, and for odd
    // seeds no strings either.
    std::string bytes;
    int depth = 0;
    // A leading "(" wraps the whole text in one list.
    for (char c : "(" + randomCodePageText(seed, 200000)) {
      // Odd seeds drop every '"' byte, and a ')' byte that would take depth below zero is dropped;
      // depth counts bytes as they are.
      if ((c == '"' && seed % 2 == 1) || (c == ')' && depth == 0)) continue;
      depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      bytes += c;
    }
    // Enough ')' bytes are added to close every list still open.
    bytes.append(static_cast<size_t>(depth), ')');
    expectFileReadsAsText(bytes);
  }
}

// The decoder works in pieces of 64 KiB: tokens at the longest they may be,
// and sequences that need what follows them, across the end of a piece.
TEST(TokenizerFile, TokensAcrossDecoderPiecesReadAsFromText) {
  // The tails put identifiers and strings just at and just past their length limits, a string of
  // lead bytes, overflowing numbers, '#' forms and a '#\' just after a line end.
  const std::string tails[] = {
      std::string(2999, 'q') + " z",  std::string(3000, 'q') + " z",
      "\"" + std::string(2970, 'w') + "\" z", "\"" + std::string(2971, 'w') + "\" z",
      "(\"" + std::string(1000, '\x82') + "\x95\x5C\")",  "12345678901 0x1FFFFFFFF -2147483649 z",
      "#u3042 #\\\x82\xA0 #t '#f #", "; comment\r\n#\\", "\n\n  )",
  };
  // "(a " is 3 bytes and is followed by pad − 3 spaces, so each tail starts at byte pad, from 8
  // before 65536 to 4 after.
  for (size_t pad = 65528; pad <= 65540; ++pad) {
    for (const std::string& tail : tails) {
      SCOPED_TRACE(testing::Message() << pad << " " << tail.substr(0, 12));
      // The closing ")" makes the text end inside the last tail only where the tail itself leaves
      // something open.
      expectFileReadsAsText("(a " + std::string(pad - 3, ' ') + tail + ")");
    }
  }
}

// Where the reader says things are: each link keeps the line its element
// begins on (a list's "("), and a failed read names the line and column of
// the token at fault, counted in UTF-16 units from 1.
TEST(TokenizerPlaces, LinksKeepTheirLinesAndErrorsTheirPlace) {
  Tokenizer tk;
  // The text holds one list spread over several lines with a "\r\n", a comment, a two-line string
  // and a quoted symbol.
  ASSERT_TRUE(tk.parse(u"(a\n  (b c)\r\n\n d) ; x\n\"two\nlines\" 'q"));
  EXPECT_EQ(linesOf(tk.root()), (std::vector<uint32_t>{1, 1, 2, 2, 2, 4, 5, 6, 6, 6}));
  EXPECT_EQ(tk.errorAt().line, 0u);

  struct Case {
    std::u16string text;
    std::u16string error;
    uint32_t line, column;
  };
  // Traced columns: the second ')' of "  (c))" is 6; for "(a . b . c)" the second dot is 8; an
  // unclosed list is placed at its '(' and an unclosed string at its quote; the long string's
  // quote is 5 after two one-unit kana, a space and '('.
  const Case cases[] = {
      {u"(a b)\n  (c))", u"unbalanced parenthesis", 2, 6},
      {u"(a\n . )", u"dot must appear inter tokens", 2, 4},
      {u"(a . b . c)", u"dot must not appear twice or more", 1, 8},
      {u"(x)\n(a\n  (b c)\n", u"unclosed parenthesis", 2, 1},
      {u"(x\n  \"open", u"unclosed string", 2, 3},
      {u"\u3042\u3044 (\"" + std::u16string(2971, u'w') + u"\")", u"", 1, 5},
      {u"\n\n  x" + std::u16string(3000, u'q'), u"", 3, 3},
      {u"(a\n #", u"unclosed parenthesis", 1, 1},
      {u"(a\n #\\", u"", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.text.substr(0, 20)));
    LogCapture quiet;
    // parseFile fails for each case, including the ones parse() would accept as unclosed.
    EXPECT_FALSE(tk.parseFile(c.text));
    EXPECT_EQ(tk.error(), c.error);
    EXPECT_EQ(tk.errorAt().line, c.line);
    EXPECT_EQ(tk.errorAt().column, c.column);
  }
}
