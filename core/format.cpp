// The wide-printf formatter.
#include "core/format.h"

#include <algorithm>

uint64_t FormatArg::asUnsigned() const {
  // A signed value is taken as its two's-complement bits and masked to the low bits_ bits, so -1
  // with bits_ 32 gives 0xFFFFFFFF, not a 64-bit all-ones value.
  const uint64_t bits = kind_ == Kind::Signed ? static_cast<uint64_t>(i_) : u_;
  return bits_ >= 64 ? bits : bits & ((uint64_t{1} << bits_) - 1);
}

uint64_t FormatArg::magnitude() const {
  if (kind_ != Kind::Signed) return u_;
  // Negating in unsigned arithmetic also gives the magnitude of the most negative int64, which has
  // no positive int64 counterpart.
  return i_ < 0 ? uint64_t{0} - static_cast<uint64_t>(i_) : static_cast<uint64_t>(i_);
}

namespace {

struct FieldSpec {
  bool left = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none
};

// Digits are produced least significant first and reversed; 24 slots cover the 20 decimal or 16
// hex digits of any 64-bit value.
std::u16string digitsOf(uint64_t value, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char16_t buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char16_t>(set[value % base]);
    value /= base;
  } while (value != 0);
  std::u16string out;
  out.reserve(n);
  while (n > 0) out.push_back(buf[--n]);
  return out;
}

void pad(std::u16string& out, std::u16string_view body, const FieldSpec& field, char16_t fill) {
  // A width of zero or less means no padding; a left-justified field always pads with spaces on
  // the right, whatever the fill.
  const size_t width = field.width > 0 ? static_cast<size_t>(field.width) : 0;
  const size_t padding = width > body.size() ? width - body.size() : 0;
  if (field.left) {
    out.append(body);
    out.append(padding, u' ');
  } else {
    out.append(padding, fill);
    out.append(body);
  }
}

void formatInteger(std::u16string& out, const FormatArg& arg, char16_t conv, const FieldSpec& field) {
  std::u16string sign;
  std::u16string digits;
  if (conv == u'd' || conv == u'i') {
    if (arg.isNegative()) sign.push_back(u'-');
    digits = digitsOf(arg.magnitude(), 10, false);
  } else if (conv == u'u') {
    digits = digitsOf(arg.asUnsigned(), 10, false);
  } else {
    digits = digitsOf(arg.asUnsigned(), 16, conv == u'X');
  }
  if (field.precision >= 0) {
    // Precision 0 with value 0 prints no digits; a larger precision left-pads the digits with
    // zeros, so %.4d of 7 gives 0007.
    if (field.precision == 0 && digits == u"0") digits.clear();
    if (digits.size() < static_cast<size_t>(field.precision)) {
      digits.insert(0, static_cast<size_t>(field.precision) - digits.size(), u'0');
    }
  }
  // The 0 flag applies only without '-' and without a precision, and its zeros go between sign and
  // digits: %05d of -42 gives -0042.
  if (field.zero && !field.left && field.precision < 0) {
    const size_t width = field.width > 0 ? static_cast<size_t>(field.width) : 0;
    const size_t used = sign.size() + digits.size();
    if (width > used) digits.insert(0, width - used, u'0');
  }
  pad(out, sign + digits, field, u' ');
}

}  // namespace

std::u16string FormatArgs(std::u16string_view format, std::span<const FormatArg> args) {
  std::u16string out;
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;  // index of the next unused argument
  const FormatArg* none = nullptr;
  // Once the arguments run out take yields null, so surplus conversions print nothing instead of
  // reading past the span.
  auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : none; };
  auto takeInt = [&]() -> int {
    const FormatArg* a = take();
    if (!a || !a->isInteger()) return 0;
    const int64_t v = a->asSigned();
    // Star widths and precisions are clamped to plus or minus 1000000; a missing or non-integer
    // argument counts as 0.
    return v > 1000000 ? 1000000 : (v < -1000000 ? -1000000 : static_cast<int>(v));
  };

  size_t i = 0;
  while (i < format.size()) {
    const char16_t c = format[i];
    if (c != u'%') {
      out.push_back(c);
      ++i;
      continue;
    }
    const size_t start = i++;
    // A lone % at the end of the format is written as it stands.
    if (i >= format.size()) {
      out.push_back(u'%');
      break;
    }
    FieldSpec field;
    // Flags.
    for (; i < format.size(); ++i) {
      const char16_t f = format[i];
      if (f == u'-') field.left = true;
      else if (f == u'0') field.zero = true;
      else if (f != u'+' && f != u' ' && f != u'#') break;
    }
    // Width.
    if (i < format.size() && format[i] == u'*') {
      field.width = takeInt();
      // A negative star width means left-justify with its absolute value: * with -5 acts as %-5.
      if (field.width < 0) {
        field.left = true;
        field.width = -field.width;
      }
      ++i;
    } else {
      while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
        // Accumulation stops once the width reaches 1000000, so the value stays below 10000000 and
        // the int cannot overflow.
        if (field.width < 1000000) field.width = field.width * 10 + (format[i] - u'0');
        ++i;
      }
    }
    // Precision.
    if (i < format.size() && format[i] == u'.') {
      ++i;
      field.precision = 0;
      if (i < format.size() && format[i] == u'*') {
        field.precision = takeInt();
        // A negative star precision counts as no precision.
        if (field.precision < 0) field.precision = -1;
        ++i;
      } else {
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
          if (field.precision < 1000000) field.precision = field.precision * 10 + (format[i] - u'0');
          ++i;
        }
      }
    }
    // Size prefixes change nothing.
    for (;;) {
      const std::u16string_view rest = format.substr(i);
      if (rest.starts_with(u"I64") || rest.starts_with(u"I32")) i += 3;
      else if (rest.starts_with(u"ll") || rest.starts_with(u"hh")) i += 2;
      else if (!rest.empty() && std::u16string_view(u"lhwzjtL").find(rest[0]) != std::u16string_view::npos) i += 1;
      else break;
    }
    // The format ended inside the spec: the whole unfinished spec is copied as text.
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    const char16_t conv = format[i++];
    switch (conv) {
      case u'%':
        out.push_back(u'%');
        break;
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X': {
        const FormatArg* a = take();
        // An argument of the wrong kind is consumed but prints nothing.
        if (a && a->isInteger()) formatInteger(out, *a, conv, field);
        break;
      }
      case u'c': {
        const FormatArg* a = take();
        if (a && (a->kind() == FormatArg::Kind::Char || a->isInteger())) {
          const char16_t ch = a->asChar();
          pad(out, std::u16string_view(&ch, 1), field, field.zero ? u'0' : u' ');
        }
        break;
      }
      case u's': {
        const FormatArg* a = take();
        if (a && a->kind() == FormatArg::Kind::String) {
          // A null string prints as (null); a precision truncates to that many characters before
          // padding.
          std::u16string_view s = a->isNullString() ? std::u16string_view(u"(null)") : a->asString();
          if (field.precision >= 0 && s.size() > static_cast<size_t>(field.precision)) {
            s = s.substr(0, static_cast<size_t>(field.precision));
          }
          pad(out, s, field, field.zero ? u'0' : u' ');
        }
        break;
      }
      case u'p': {
        const FormatArg* a = take();
        if (a && (a->kind() == FormatArg::Kind::Pointer || a->isInteger())) {
          std::u16string digits = digitsOf(a->kind() == FormatArg::Kind::Pointer ? a->magnitude() : a->asUnsigned(), 16, true);
          // Pointers print as 16 uppercase hex digits, zero-extended, then padded to the width
          // with spaces.
          digits.insert(0, 16 - std::min<size_t>(16, digits.size()), u'0');
          pad(out, digits, field, u' ');
        }
        break;
      }
      default:
        // Not a conversion: keep the text as written.
        out.append(format.substr(start, i - start));
        break;
    }
  }
  return out;
}
