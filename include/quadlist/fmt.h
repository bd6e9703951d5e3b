// {fmt} support.
//
//   fmt::format("{}", quadlist::list(x))     x's list field, as quadlist::format(x);
//                                            fill, align and width apply: "{:*^50}"
//   fmt::format("{:+.40e}", quadlist::value(x))
//   fmt::format("{}", q)                     q a __float128
//
// quadlist::value(x) (any real kind) and __float128 take the standard format
// specification of floating-point values, [[fill]align][sign][#][0][width]
// [.precision][L][type] with types e E f F g G a A, and write what {fmt}
// writes for a double: "{}" the shortest digits that read back as x, in
// fixed notation when its decimal exponent is from -4 to 15.  Width and
// precision may come from an argument ("{:{}.{}}").
#ifndef QUADLIST_FMT_H
#define QUADLIST_FMT_H

#include <quadlist/quadlist.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace quadlist {
namespace detail {

// A parsed format specification.
struct fmt_spec {
  char fill[5] = {' ', 0, 0, 0, 0};
  int fill_size = 1;
  char align = 0;  // '<', '>', '^' or 0
  char sign = 0;   // '+', ' ' or 0
  bool alternate = false, zero = false;
  int width = 0, precision = -1;
  int width_arg = -1, precision_arg = -1;  // argument ids of "{}" and "{N}"
  char type = 0;

  static constexpr bool is_align(char c) { return c == '<' || c == '>' || c == '^'; }

  template <class Context>
  static constexpr const char *parse_number_or_arg(const char *it, const char *end, int &value,
                                                   int &arg, Context &ctx) {
    if (it != end && *it == '{') {
      ++it;
      if (it != end && *it == '}') {
        arg = ctx.next_arg_id();
      } else {
        arg = 0;
        while (it != end && *it >= '0' && *it <= '9') arg = arg * 10 + (*it++ - '0');
        ctx.check_arg_id(arg);
        if (it == end || *it != '}') FMT_THROW(fmt::format_error("invalid dynamic width or precision"));
      }
      return it + 1;
    }
    while (it != end && *it >= '0' && *it <= '9') value = value * 10 + (*it++ - '0');
    return it;
  }

  // `numeric`: the whole floating-point specification, else fill, align and width.
  template <class Context>
  constexpr const char *parse(Context &ctx, bool numeric) {
    const char *it = ctx.begin(), *end = ctx.end();
    if (it != end && *it != '}') {
      unsigned char lead = static_cast<unsigned char>(*it);
      int n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (end - it > n && is_align(it[n])) {
        for (int i = 0; i < n; ++i) fill[i] = it[i];
        fill_size = n;
        align = it[n];
        it += n + 1;
      } else if (is_align(*it)) {
        align = *it++;
      }
    }
    if (numeric && it != end && (*it == '+' || *it == '-' || *it == ' ')) {
      sign = *it == '-' ? 0 : *it;
      ++it;
    }
    if (numeric && it != end && *it == '#') alternate = true, ++it;
    if (numeric && it != end && *it == '0') zero = true, ++it;
    it = parse_number_or_arg(it, end, width, width_arg, ctx);
    if (numeric && it != end && *it == '.') {
      precision = 0;
      it = parse_number_or_arg(it + 1, end, precision, precision_arg, ctx);
    }
    if (numeric && it != end && *it == 'L') ++it;
    if (numeric && it != end && std::string_view("eEfFgGaA").find(*it) != std::string_view::npos) type = *it++;
    if (it != end && *it != '}')
      FMT_THROW(fmt::format_error(numeric ? "invalid format specification for a real value"
                                          : "quadlist::list takes fill, align and width only"));
    return it;
  }

  struct int_arg {
    template <class T>
    int operator()(T v) {
      if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (v < 0) FMT_THROW(fmt::format_error("negative width or precision"));
        return static_cast<int>(v);
      } else {
        FMT_THROW(fmt::format_error("width or precision is not an integer"));
        return 0;
      }
    }
  };

  template <class Context>
  void resolve(Context &ctx) {
    if (width_arg >= 0) width = fmt::visit_format_arg(int_arg{}, ctx.arg(width_arg));
    if (precision_arg >= 0) precision = fmt::visit_format_arg(int_arg{}, ctx.arg(precision_arg));
  }

  // text padded to the width: with zeros after the sign for '0' without an
  // alignment (finite numbers only), else with the fill ('0' when the '0'
  // flag comes with an alignment).
  template <class Out>
  Out write(Out out, const std::string &text, bool finite) const {
    size_t size = text.size();
    size_t pad = size_t(width) > size ? size_t(width) - size : 0;
    if (zero && align == 0 && finite) {
      size_t at = !text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ');
      out = std::copy(text.begin(), text.begin() + long(at), out);
      out = std::fill_n(out, pad, '0');
      return std::copy(text.begin() + long(at), text.end(), out);
    }
    // Infinities, NaNs and list fields align as text, left unless told
    // (or given '0': right, with blanks).
    char a = align != 0 ? align : finite || zero ? '>' : '<';
    size_t left = a == '<' ? 0 : a == '^' ? pad / 2 : pad;
    bool zero_fill = zero && align != 0 && finite;
    auto put_fill = [&](size_t n) {
      for (size_t i = 0; i < n; ++i)
        out = zero_fill ? (*out++ = '0', out) : std::copy(fill, fill + fill_size, out);
    };
    put_fill(left);
    out = std::copy(text.begin(), text.end(), out);
    put_fill(pad - left);
    return out;
  }
};

// {fmt}'s "{}" layout of x: shortest digits, fixed when the decimal
// exponent is from -4 to 15; '#' keeps a point.
template <class T>
std::string fmt_shortest(const T &x, bool alternate) {
  char buf[64];
  std::to_chars_result r = quadlist::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  size_t e = s.find('e');
  if (e == std::string::npos) return s;  // inf, nan
  bool negative = s[0] == '-';
  std::string digits = s.substr(negative, e - negative);
  if (digits.size() > 1) digits.erase(1, 1);
  int exponent = std::stoi(s.substr(e + 1));
  int n = int(digits.size());
  std::string out = negative ? "-" : "";
  if (exponent < -4 || exponent >= 16) {
    out += digits.substr(0, 1);
    if (n > 1 || alternate) out += '.';
    out += digits.substr(1) + s.substr(e);
  } else if (exponent >= n - 1) {
    out += digits + std::string(size_t(exponent - n + 1), '0') + (alternate ? ".0" : "");
  } else if (exponent >= 0) {
    out += digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
  } else {
    out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
  }
  return out;
}

template <class T>
struct real_formatter {
  fmt_spec spec;

  constexpr auto parse(fmt::format_parse_context &ctx) -> decltype(ctx.begin()) {
    return spec.parse(ctx, true);
  }

  template <class FormatContext>
  auto format(const T &x, FormatContext &ctx) const -> decltype(ctx.out()) {
    fmt_spec s = spec;
    s.resolve(ctx);
    std::string text;
    if (s.type == 0 && s.precision < 0) {
      text = fmt_shortest(x, s.alternate);
      if (s.sign != 0 && text[0] != '-') text.insert(text.begin(), s.sign);
    } else {
      char flags[3] = {};
      int n = 0;
      if (s.sign != 0) flags[n++] = s.sign;
      if (s.alternate) flags[n++] = '#';
      char letter = s.type != 0 ? s.type : 'g';
      int precision = s.precision >= 0 ? s.precision : (letter | 0x20) == 'a' ? -1 : 6;
      text = printf_text(x, flags, precision, letter);
    }
    bool finite = text.find_first_of("0123456789") != std::string::npos &&
                  text.find_first_of("nN") == std::string::npos;
    return s.write(ctx.out(), text, finite);
  }
};

}  // namespace detail
}  // namespace quadlist

template <class T>
struct fmt::formatter<quadlist::detail::list_item<T>> {
  quadlist::detail::fmt_spec spec;

  constexpr auto parse(fmt::format_parse_context &ctx) -> decltype(ctx.begin()) {
    return spec.parse(ctx, false);
  }

  template <class FormatContext>
  auto format(const quadlist::detail::list_item<T> &item, FormatContext &ctx) const
      -> decltype(ctx.out()) {
    quadlist::detail::fmt_spec s = spec;
    s.resolve(ctx);
    char buf[QUADLIST_BUFFER_SIZE];
    int n = quadlist::detail::edit(buf, sizeof buf, item.value, item.flags);
    return s.write(ctx.out(), std::string(buf, size_t(n)), false);
  }
};

template <class T>
struct fmt::formatter<quadlist::detail::plain_value<T>> : quadlist::detail::real_formatter<T> {
  template <class FormatContext>
  auto format(const quadlist::detail::plain_value<T> &x, FormatContext &ctx) const
      -> decltype(ctx.out()) {
    return quadlist::detail::real_formatter<T>::format(x.value, ctx);
  }
};

#if QUADLIST_HAS_FLOAT128
// {fmt} itself has no formatter for binary128.
template <>
struct fmt::formatter<__float128> : quadlist::detail::real_formatter<__float128> {};
#endif

#endif
