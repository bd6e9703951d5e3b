// Real editing under arbitrary bit patterns.
//
// Input: one control byte, then the value's bytes (little-endian, zero-padded;
// a complex item takes two values).  Control bits:
//   0-1  kind 4, 8, 10, 16
//   2    0: real item (write_real), 1: complex item (write_complex)
//   3    optional_plus      4  sign_zero
//   5    allow_std without the bits that put a zero in F layout
//   6-7  sign mode of the statement: processor-defined, plus, suppress
//
// Every field is produced twice: by get_float_string into buffers of exactly
// the documented sizes (so that a write past them is a heap overflow), and as
// an item in a record.  Each field is then checked against the layout rules
// (width, blanks, digit counts, layout choice, sign) and read back with the C
// library's (or libquadmath's) own conversion, which must give exactly the
// value.  For binary32 and binary64 the digits must also match snprintf's
// correctly rounded ones.
#include "fuzz_check.h"
#include "io/fbuf.h"
#include "io/write.h"
#include "runtime/options.h"
#include "convert/real_formats.h"

#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

const int kinds[4] = {4, 8, 10, 16};

// One value of a kind, decoded independently of the run-time.
struct value {
  int kind;
  unsigned char bytes[16];  // as the run-time reads it
  bool nan, inf, zero, negative;
  // The magnitude in the widest format that holds it exactly.
  __float128 q;      // kinds 4, 8, 16
  long double x;     // kind 10
};

value decode(int kind, const unsigned char *src) {
  value v{};
  v.kind = kind;
  std::memcpy(v.bytes, src, kind == 10 ? 10 : size_t(kind));
  switch (kind) {
    case 4: {
      float f;
      std::memcpy(&f, src, 4);
      v.nan = std::isnan(f), v.inf = std::isinf(f), v.negative = std::signbit(f);
      v.q = std::fabs(f);
      break;
    }
    case 8: {
      double d;
      std::memcpy(&d, src, 8);
      v.nan = std::isnan(d), v.inf = std::isinf(d), v.negative = std::signbit(d);
      v.q = std::fabs(d);
      break;
    }
    case 10: {
      // 64-bit significand with explicit integer bit, then sign and exponent.
      uint64_t sig;
      uint16_t se;
      std::memcpy(&sig, src, 8);
      std::memcpy(&se, src + 8, 2);
      unsigned e = se & 0x7FFF;
      bool integer_bit = sig >> 63;
      v.negative = se >> 15;
      if (e == 0x7FFF) {
        // With the integer bit: infinity or NaN; without: not an operand.
        v.inf = integer_bit && (sig << 1) == 0;
        v.nan = !v.inf;
      } else if (e != 0 && !integer_bit) {
        v.nan = true;  // an unnormal: the processor refuses it
      } else {
        // Exponent 0 scales like exponent 1 (denormals and pseudo-denormals).
        v.x = std::ldexp(static_cast<long double>(sig), int(e == 0 ? 1 : e) - 16383 - 63);
      }
      break;
    }
    default: {
      __float128 q;
      std::memcpy(&q, src, 16);
      v.nan = isnanq(q), v.inf = isinfq(q), v.negative = signbitq(q);
      v.q = fabsq(q);
      break;
    }
  }
  v.zero = !v.nan && !v.inf && (kind == 10 ? v.x == 0 : v.q == 0);
  return v;
}

struct settings {
  bool optional_plus, sign_zero, zero_in_e;
  unit_sign sign_status;
};

char expected_sign(const value &v, const settings &s) {
  if (v.nan) return 0;
  if (v.negative && (!v.zero || s.sign_zero)) return '-';
  if (s.sign_status == SIGN_PLUS) return '+';
  if (s.sign_status == SIGN_SUPPRESS) return 0;
  return s.optional_plus ? '+' : 0;
}

// E layout for a finite nonzero magnitude: below the kind's lower bound (the
// binary64 value nearest to 0.1, rounded to the kind) or at 10^d and above.
bool expect_e_layout(const value &v, int d) {
  switch (v.kind) {
    case 4: return float(v.q) < 0x1.99999ap-4f || float(v.q) >= 1e9f;
    case 8: return double(v.q) < 0.1 || double(v.q) >= 1e17;
    case 10: return v.x < static_cast<long double>(0.1) || v.x >= 1e21L;
    default: {
      __float128 p = 1;
      for (int i = 0; i < d; i++) p *= 10;
      return v.q < __float128(0.1) || v.q >= p;
    }
  }
}

// Reads a decimal text back in the value's own format; true when it gives
// exactly the magnitude of v.
bool reads_back(const value &v, const std::string &digits) {
  const char *t = digits.c_str();
  switch (v.kind) {
    case 4: return std::strtof(t, nullptr) == float(v.q);
    case 8: return std::strtod(t, nullptr) == double(v.q);
    case 10: return std::strtold(t, nullptr) == v.x;
    default: return strtoflt128(t, nullptr) == v.q;
  }
}

// For binary32 and binary64: the C library's own correctly rounded digits.
std::string printf_digits(const value &v, bool e_layout, int precision) {
  char buf[512];
  std::snprintf(buf, sizeof buf, e_layout ? "%#.*e" : "%#.*f", precision, double(v.q));
  return buf;
}

// Checks one field (a real item's w characters, or a compact complex part)
// and returns its text without blanks.
std::string check_field(const value &v, const settings &s, const fnode &f, bool compact,
                        int comp_d, const std::string &field) {
  const char *what = field.c_str();
  size_t w = size_t(f.w);
  if (compact)
    FUZZ_CHECK(field.size() <= w && !field.empty() && field.front() != ' ' && field.back() != ' ',
               "compact field [%s]", what);
  else
    FUZZ_CHECK(field.size() == w, "field [%s] of kind %d is %zu wide", what, v.kind, field.size());

  size_t lead = field.find_first_not_of(' ');
  FUZZ_CHECK(lead != std::string::npos, "blank field");
  size_t last = field.find_last_not_of(' ');
  std::string text = field.substr(lead, last + 1 - lead);
  size_t trail = field.size() - 1 - last;
  char sign = expected_sign(v, s);
  std::string sign_text = sign ? std::string(1, sign) : std::string();

  if (v.nan || v.inf) {
    std::string want = v.nan ? "NaN" : sign_text + (compact ? "Inf" : "Infinity");
    FUZZ_CHECK(text == want && trail == 0, "[%s] for %s, wanted %s", what,
               v.nan ? "NaN" : "infinity", want.c_str());
    return text;
  }

  // [sign] digits "." digits [ "E" sign exponent ]
  FUZZ_CHECK(text.compare(0, sign_text.size(), sign_text) == 0 &&
                 (sign || (text[0] != '+' && text[0] != '-')),
             "[%s] sign, wanted '%s'", what, sign_text.c_str());
  std::string body = text.substr(sign_text.size());
  size_t point = body.find('.');
  size_t exp_at = body.find('E');
  FUZZ_CHECK(point != std::string::npos && point > 0, "[%s] no decimal point", what);
  std::string lead_digits = body.substr(0, point);
  std::string frac = body.substr(point + 1, exp_at == std::string::npos ? std::string::npos
                                                                        : exp_at - point - 1);
  auto all_digits = [](const std::string &t) {
    return t.find_first_not_of("0123456789") == std::string::npos;
  };
  FUZZ_CHECK(all_digits(lead_digits) && all_digits(frac), "[%s] digits", what);

  bool e_layout = exp_at != std::string::npos || (compact && v.zero && s.zero_in_e);
  bool want_e = v.zero ? s.zero_in_e : expect_e_layout(v, f.d);
  FUZZ_CHECK(e_layout == want_e, "[%s] in %c layout", what, e_layout ? 'E' : 'F');

  if (e_layout) {
    int sig = f.d - comp_d + 1;
    FUZZ_CHECK(lead_digits.size() == 1 && int(frac.size()) == sig - 1 &&
                   (v.zero || lead_digits[0] != '0'),
               "[%s] has not %d significant digits", what, sig);
    if (exp_at != std::string::npos) {
      std::string x = body.substr(exp_at + 1);
      FUZZ_CHECK(x.size() == size_t(f.e) + 1 && (x[0] == '+' || x[0] == '-') &&
                     all_digits(x.substr(1)),
                 "[%s] exponent field", what);
    } else {
      FUZZ_CHECK(v.zero && compact, "[%s] without exponent", what);
    }
    if (!compact) {
      FUZZ_CHECK(trail == 0 && lead == (sign ? 1u : 2u), "[%s] blanks", what);
    }
  } else {
    // Integer digits and fraction digits add up to d; "0" stands for none.
    size_t int_digits = lead_digits == "0" ? 0 : lead_digits.size();
    if (int_digits > 0) FUZZ_CHECK(lead_digits[0] != '0', "[%s] leading zero", what);
    size_t want_frac = v.zero ? size_t(f.d - 1) : size_t(f.d) - int_digits;
    FUZZ_CHECK(frac.size() == want_frac, "[%s] has %zu fraction digits, wanted %zu", what,
               frac.size(), want_frac);
    if (!compact) {
      bool below_one = !v.zero && int_digits == 0;
      size_t want_lead = (below_one ? 1 : 2) - (sign ? 1 : 0);
      FUZZ_CHECK(trail == size_t(f.e) + 2 && lead == want_lead, "[%s] blanks %zu/%zu", what,
                 lead, trail);
    }
  }

  // Read back: the digits alone must give the magnitude exactly, and the sign
  // must be the value's.
  std::string digits = lead_digits + "." + frac;
  if (exp_at != std::string::npos) digits += "e" + body.substr(exp_at + 1);
  FUZZ_CHECK(reads_back(v, digits), "[%s] does not read back as the kind-%d value", what, v.kind);
  if (v.kind == 4 || v.kind == 8) {
    int precision = int(frac.size());
    std::string want = printf_digits(v, e_layout, precision);
    std::string got = digits;
    if (e_layout && exp_at != std::string::npos) {
      // snprintf writes at least two exponent digits: compare the values.
      size_t we = want.find('e');
      FUZZ_CHECK(want.substr(0, we) == got.substr(0, got.find('e')) &&
                     std::atoi(want.c_str() + we + 1) == std::atoi(got.c_str() + got.find('e') + 1),
                 "[%s] digits differ from %s", what, want.c_str());
    } else if (!e_layout) {
      FUZZ_CHECK(want == got, "[%s] digits differ from %s", what, want.c_str());
    }
  }
  return text;
}

// get_float_string with buffers of exactly the documented sizes.
std::string core_field(st_parameter_dt *dtp, const fnode &f, const value &v, int comp_d) {
  size_t conv = conversion_size(f);
  std::unique_ptr<char[]> buffer(new char[conv]);
  std::unique_ptr<char[]> result(new char[size_t(f.w)]);
  alignas(16) char source[16] = {};
  std::memcpy(source, v.bytes, sizeof v.bytes);
  size_t len = 0;
  get_float_string(dtp, &f, source, v.kind, comp_d, buffer.get(), conv, result.get(), &len);
  FUZZ_CHECK(len <= size_t(f.w), "kind %d field of %zu characters", v.kind, len);
  return std::string(result.get(), len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  uint8_t control = data[0];
  int kind = kinds[control & 3];
  bool complex_item = control & 4;
  settings s{};
  s.optional_plus = control & 8;
  s.sign_zero = control & 16;
  s.zero_in_e = control & 32;
  const unit_sign modes[4] = {SIGN_PROCDEFINED, SIGN_PLUS, SIGN_SUPPRESS, SIGN_PROCDEFINED};
  s.sign_status = modes[control >> 6];

  size_t value_size = kind == 10 ? 10 : size_t(kind);
  unsigned char raw[32] = {};
  std::memcpy(raw, data + 1, std::min(size - 1, 2 * value_size));
  value parts[2] = {decode(kind, raw), decode(kind, raw + value_size)};

  options.optional_plus = s.optional_plus;
  compile_options.sign_zero = s.sign_zero;
  compile_options.allow_std = s.zero_in_e ? 16383 & ~(16 | 128) : 16383;

  // A unit of its own with a record buffer, outside the unit table.
  gfc_unit u{};
  u.unit_number = 99;
  u.recl = u.bytes_left = default_recl;
  u.flags.cc = CC_LIST;
  fbuf_init(&u, 512);
  st_parameter_dt dt{};
  dt.common.flags = LIST_FORMAT;
  dt_priv(&dt).current_unit = &u;
  dt_priv(&dt).sign_status = s.sign_status;

  fnode f;
  FUZZ_CHECK(list_edit_params(kind, &f), "kind %d", kind);
  size_t item_size = real_storage(kind);
  alignas(16) char item[32] = {};
  std::memcpy(item, parts[0].bytes, sizeof parts[0].bytes);
  std::memcpy(item + item_size, parts[1].bytes, sizeof parts[1].bytes);

  std::string want;
  if (!complex_item) {
    std::string field = core_field(&dt, f, parts[0], 1);
    check_field(parts[0], s, f, false, 1, field);
    want = field;
    write_real(&dt, item, kind);
  } else {
    dt_priv(&dt).g0_no_blanks = true;
    std::string re = check_field(parts[0], s, f, true, 0, core_field(&dt, f, parts[0], 0));
    std::string im = check_field(parts[1], s, f, true, 0, core_field(&dt, f, parts[1], 0));
    std::string pair = "(" + re + "," + im + ")";
    want = std::string(2 * size_t(f.w) + 3 - pair.size(), ' ') + pair;
    dt_priv(&dt).g0_no_blanks = false;
    write_complex(&dt, item, kind, 2 * item_size);
    FUZZ_CHECK(!dt_priv(&dt).g0_no_blanks, "compact editing left on");
  }
  // The item in the record is the field as the core made it.
  std::string got(u.fbuf->buf, u.fbuf->pos);
  FUZZ_CHECK(got == want, "item [%s], wanted [%s]", got.c_str(), want.c_str());
  FUZZ_CHECK((dt.common.flags & RETURN_MASK) == 0, "statement failed");
  fbuf_destroy(&u);
  return 0;
}
