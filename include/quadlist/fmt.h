// {fmt} support: fmt::format("{}", quadlist::list(x)) gives the same text as
// quadlist::format(x); quadlist::list(x, flags) carries the flags along.
#ifndef QUADLIST_FMT_H
#define QUADLIST_FMT_H

#include <quadlist/quadlist.hpp>

#include <fmt/format.h>

#include <algorithm>

template <class T>
struct fmt::formatter<quadlist::detail::list_item<T>> {
  // The field is fixed by the value's kind: no format specification.
  constexpr auto parse(fmt::format_parse_context &ctx) -> decltype(ctx.begin()) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it != '}') FMT_THROW(fmt::format_error("quadlist::list takes no format specification"));
    return it;
  }

  template <class FormatContext>
  auto format(const quadlist::detail::list_item<T> &item, FormatContext &ctx) const
      -> decltype(ctx.out()) {
    char buf[QUADLIST_BUFFER_SIZE];
    int n = quadlist::detail::edit(buf, sizeof buf, item.value, item.flags);
    return std::copy(buf, buf + n, ctx.out());
  }
};

#endif
