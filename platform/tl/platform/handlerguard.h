#pragma once

#include "tl/platform/messages.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tl::platform {

// The text shown for an error that carries none of its own.
QString unexpectedErrorText();
// The text of an error for the user: what() read as UTF-8.
QString errorText(const std::exception &error);

// How the program words an error for the user: the text in the user's
// language and the technical cause for the box's details (empty: none).
// Installed once at start-up by the program, which knows its errors and
// texts; without it the error's own text is shown.
struct ErrorWords {
    QString text;
    QString details;
};
using ErrorWording = std::function<ErrorWords(const std::exception &)>;
void setErrorWording(ErrorWording wording);
ErrorWords wordError(const std::exception &error);

// Runs a window handler. An error it does not catch itself is shown in an
// error box with the error's text and the given caption, and the program
// runs on: an exception must never leave a slot, where it would end the
// program. Returns true when the handler ran to its end.
template <typename Handler> bool runGuarded(IMessages &messages, const QString &caption, Handler &&handler) noexcept
{
    ErrorWords words;
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const std::exception &error) {
        try {
            words = wordError(error);
        } catch (...) {
            words.text = unexpectedErrorText();
        }
    } catch (...) {
        words.text = unexpectedErrorText();
    }
    // Showing the box may itself fail (out of memory); nothing may escape.
    try {
        if (words.details.isEmpty())
            messages.show(words.text, caption, IMessages::Icon::Error);
        else
            messages.showWithDetails(words.text, caption, IMessages::Icon::Error, words.details);
    } catch (...) { }
    return false;
}

namespace detail {

template <typename Handler, typename Tuple, std::size_t... I> constexpr bool invocableWith(std::index_sequence<I...>)
{
    return std::is_invocable_v<Handler &, std::tuple_element_t<I, Tuple>...>;
}

// Calls the handler with the longest leading part of the arguments it
// accepts, as Qt does for slots that take fewer arguments than the signal.
template <std::size_t N, typename Handler, typename Tuple> void callWithLeading(Handler &handler, Tuple &args)
{
    if constexpr (invocableWith<Handler, Tuple>(std::make_index_sequence<N>{})) {
        [&]<std::size_t... I>(std::index_sequence<I...>) { handler(std::get<I>(args)...); }
        (std::make_index_sequence<N>{});
    } else if constexpr (N > 0) {
        callWithLeading<N - 1>(handler, args);
    } else {
        static_assert(N > 0, "the handler takes none of the signal's arguments");
    }
}

} // namespace detail

// A handler wrapped for connecting to a signal:
//   connect(button, &QPushButton::clicked, guarded(messages, title, [this] { ... }));
// The handler may take the signal's arguments or fewer. The messages object
// must outlive the connection.
template <typename Handler> auto guarded(IMessages &messages, QString caption, Handler handler)
{
    return [&messages, caption = std::move(caption), handler = std::move(handler)](auto &&...args) mutable -> void {
        runGuarded(messages, caption, [&] {
            auto all = std::forward_as_tuple(args...);
            detail::callWithLeading<sizeof...(args)>(handler, all);
        });
    };
}

} // namespace tl::platform
