#pragma once
// A backtracking matcher for hand-written copies of the listing expressions. Each element tries
// its choices in the order ICU's engine tries them and hands every position it reaches to the rest
// of the expression, so a copy finds the match ICU finds, with the same groups, without ICU's
// interpreter (which costs most of the time of a listing).
#include "Text/ListMatch.h"

#include <cstdint>
#include <string_view>

namespace qarvo {

class ListScanner {
public:
    using Pos = int32_t;

    // What a copy of an expression found.
    enum class Verdict { match, noMatch, undecided };

    ListScanner(std::u16string_view units, ListMatch& match) : units_(units), match_(match) {}

    // Runs `pattern` from `start` and records group 0 on a match. Undecided when the search ran
    // past the step limit: ICU decides those lines (a long one may run out of its own time there).
    template <typename Pattern> Verdict matchAt(Pos start, const Pattern& pattern) {
        match_.clearAll();
        const bool found = pattern(*this, start, [&](Pos end) {
            match_.set(0, start, end);
            return true;
        });
        if (exhausted()) return Verdict::undecided;
        return found ? Verdict::match : Verdict::noMatch;
    }

    bool exhausted() const { return steps_ > stepLimit; }
    Pos size() const { return static_cast<Pos>(units_.size()); }

    // The code point at p (a surrogate pair is one) and the position after it.
    [[gnu::always_inline]] char32_t at(Pos p, Pos& next) const {
        const char16_t unit = units_[p];
        next = p + 1;
        if (unit < 0xD800 || unit > 0xDBFF) [[likely]]
            return unit;
        if (next < size()) {
            const char16_t low = units_[next];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ++next;
                return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        return unit;
    }

    // The start of the code point that ends at p, not before `floor`.
    Pos before(Pos p, Pos floor) const {
        if (p - 2 >= floor && units_[p - 1] >= 0xDC00 && units_[p - 1] <= 0xDFFF && units_[p - 2] >= 0xD800 &&
            units_[p - 2] <= 0xDBFF)
            return p - 2;
        return p - 1;
    }

    char16_t unit(Pos p) const { return units_[p]; }

    // 1 to 12 when the three units at p spell a month's short English name ("Jan"), else 0. In
    // any case, the long s stands for "s" as ICU's case folding has it.
    int monthAt(Pos p, bool anyCase) const {
        static constexpr std::u16string_view names[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                        u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
        if (size() - p < 3) return 0;
        const auto same = [&](char16_t c, char16_t wanted) {
            if (c == wanted) return true;
            if (!anyCase) return false;
            if (c == u'\u017F') c = u's';
            const auto lower = [](char16_t x) { return x >= u'A' && x <= u'Z' ? char16_t(x + 32) : x; };
            return lower(c) == lower(wanted);
        };
        for (int m = 0; m < 12; ++m) {
            const auto name = names[m];
            if (same(units_[p], name[0]) && same(units_[p + 1], name[1]) && same(units_[p + 2], name[2]))
                return m + 1;
        }
        return 0;
    }

    // Whether the three units at p spell a month's short name in capitals ("JAN").
    bool upperMonthAt(Pos p) const {
        static constexpr std::u16string_view names[] = {u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN",
                                                        u"JUL", u"AUG", u"SEP", u"OCT", u"NOV", u"DEC"};
        if (size() - p < 3) return false;
        const std::u16string_view here = units_.substr(static_cast<size_t>(p), 3);
        for (const auto name : names) {
            if (here == name) return true;
        }
        return false;
    }

    // Counts one step of the search; false once the limit is passed, which fails every path.
    bool step() { return ++steps_ <= stepLimit; }
    bool spend(int steps) {
        steps_ += steps;
        return steps_ <= stepLimit;
    }

    // The end of the longest run of at most `max` characters from p that `accepts` takes; `count`
    // gets their number. Surrogates are rare enough to leave the loop over single units (reading
    // every unit as a code point makes the listing benchmark 4 to 6% slower).
    template <typename Accepts> Pos runEnd(const Accepts& accepts, Pos p, int max, int& count) const {
        const Pos length = size();
        const char16_t* const data = units_.data();
        Pos end = p;
        while (count < max && end < length) {
            const char16_t unit = data[end];
            if (unit >= 0xD800 && unit <= 0xDBFF) [[unlikely]] {
                Pos next;
                if (!accepts(at(end, next))) break;
                end = next;
            } else {
                if (!accepts(char32_t{unit})) break;
                ++end;
            }
            ++count;
        }
        return end;
    }

    // Elements. Each is a callable (scanner, position, continuation) -> bool that calls the
    // continuation with each end position it can reach, in ICU's order, until one returns true.

    static constexpr int unbounded = INT32_MAX;

    // A run of min to max characters accepted by `accepts`, longest first ("x*", "x+", "x{n}").
    template <typename Accepts> static auto run(Accepts accepts, int min, int max = unbounded) {
        return [accepts, min, max](ListScanner& s, Pos p, auto&& rest) -> bool {
            int count = 0;
            Pos end = s.runEnd(accepts, p, max, count);
            // One step for the element and one per character, as ICU counts them.
            if (!s.spend(count + 1)) return false;
            while (count >= min) {
                if (rest(end)) return true;
                if (count == min || !s.step()) return false;
                end = s.before(end, p);
                --count;
            }
            return false;
        };
    }

    // The same run, shortest first ("x*?").
    template <typename Accepts> static auto lazyRun(Accepts accepts, int min, int max = unbounded) {
        return lazyRunBefore(
            accepts, [](char16_t) { return true; }, min, max, true);
    }

    // A lazy run followed by an element that can only start on a unit `mayFollow` accepts (or at
    // the end when `mayEnd`): the rest is tried only where it could match, which finds the same
    // match sooner (rejected lines of the listing benchmark take 10% longer without it).
    template <typename Accepts, typename MayFollow>
    static auto lazyRunBefore(Accepts accepts, MayFollow mayFollow, int min, int max = unbounded,
                              bool mayEnd = false) {
        return [accepts, mayFollow, min, max, mayEnd](ListScanner& s, Pos p, auto&& rest) -> bool {
            if (!s.step()) return false;
            Pos end = p;
            int count = 0;
            while (count < min) {
                Pos next;
                if (end >= s.size() || !accepts(s.at(end, next))) return false;
                end = next;
                ++count;
            }
            while (true) {
                const bool mayMatch = end < s.size() ? mayFollow(s.unit(end)) : mayEnd;
                if (mayMatch && rest(end)) return true;
                if (count == max || end >= s.size() || !s.step()) return false;
                Pos next;
                if (!accepts(s.at(end, next))) return false;
                end = next;
                ++count;
            }
        };
    }

    // Exactly one character accepted by `accepts`.
    template <typename Accepts> static auto one(Accepts accepts) {
        return [accepts](ListScanner& s, Pos p, auto&& rest) -> bool {
            if (!s.step() || p >= s.size()) return false;
            Pos next;
            return accepts(s.at(p, next)) && rest(next);
        };
    }

    // The units of `literal`, case as written.
    static auto text(std::u16string_view literal) {
        return [literal](ListScanner& s, Pos p, auto&& rest) -> bool {
            if (!s.step() || s.size() - p < static_cast<Pos>(literal.size())) return false;
            for (size_t i = 0; i < literal.size(); ++i) {
                if (s.unit(p + static_cast<Pos>(i)) != literal[i]) return false;
            }
            return rest(p + static_cast<Pos>(literal.size()));
        };
    }

    // Nothing; always matches.
    static auto empty() {
        return [](ListScanner&, Pos p, auto&& rest) -> bool { return rest(p); };
    }

    // The elements one after another.
    template <typename First, typename... Others> static auto seq(First first, Others... others) {
        if constexpr (sizeof...(Others) == 0) {
            return first;
        } else {
            return [first, next = seq(others...)](ListScanner& s, Pos p, auto&& rest) -> bool {
                return first(s, p, [&](Pos q) { return next(s, q, rest); });
            };
        }
    }

    // The first alternative that lets the rest match ("a|b|c").
    template <typename... Options> static auto alt(Options... options) {
        return
            [options...](ListScanner& s, Pos p, auto&& rest) -> bool { return (options(s, p, rest) || ...); };
    }

    // The element, else nothing ("x?").
    template <typename Element> static auto optional(Element element) { return alt(element, empty()); }

    // The element repeated, as many times as the rest allows, at least `min` times ("(?:x)+").
    template <typename Element> static auto repeated(Element element, int min) {
        return [element, min](ListScanner& s, Pos p, auto&& rest) -> bool {
            return s.repeatFrom(element, min, 0, p, rest);
        };
    }

    // "^" without the multi-line flag: the start of the line.
    static auto lineStart() {
        return [](ListScanner& s, Pos p, auto&& rest) -> bool { return s.step() && p == 0 && rest(p); };
    }

    // A capture group: set while the rest is tried, restored when the rest fails.
    template <typename Element> static auto group(int g, Element element) {
        return [g, element](ListScanner& s, Pos p, auto&& rest) -> bool {
            const Pos savedStart = s.match_.start(g), savedEnd = s.match_.end(g);
            return element(s, p, [&](Pos q) {
                s.match_.set(g, p, q);
                if (rest(q)) return true;
                s.match_.set(g, savedStart, savedEnd);
                return false;
            });
        };
    }

    // The text of an earlier group again ("\n").
    static auto backReference(int g) {
        return [g](ListScanner& s, Pos p, auto&& rest) -> bool {
            if (!s.step() || !s.match_.has(g)) return false;
            const Pos length = s.match_.end(g) - s.match_.start(g);
            if (s.size() - p < length) return false;
            for (Pos i = 0; i < length; ++i) {
                if (s.unit(p + i) != s.unit(s.match_.start(g) + i)) return false;
            }
            return rest(p + length);
        };
    }

    // Succeeds without moving when the element cannot match here ("(?!x)").
    template <typename Element> static auto notFollowedBy(Element element) {
        return [element](ListScanner& s, Pos p, auto&& rest) -> bool {
            if (!s.step()) return false;
            const bool found = element(s, p, [](Pos) { return true; });
            return !found && !s.exhausted() && rest(p);
        };
    }

    // Succeeds without moving when the element matches here ("(?=x)").
    template <typename Element> static auto followedBy(Element element) {
        return [element](ListScanner& s, Pos p, auto&& rest) -> bool {
            if (!s.step()) return false;
            return element(s, p, [](Pos) { return true; }) && rest(p);
        };
    }

    // ICU's "$" without the multi-line flag: the end, or just before a line end that is the last
    // character.
    static auto lineEnd() {
        return [](ListScanner& s, Pos p, auto&& rest) -> bool {
            if (!s.step()) return false;
            if (p == s.size()) return rest(p);
            const bool lastLineEnd = p == s.size() - 1 && isLineTerminator(s.unit(p)) &&
                                     !(s.unit(p) == u'\n' && p > 0 && s.unit(p - 1) == u'\r');
            const bool lastCRLF = p == s.size() - 2 && s.unit(p) == u'\r' && s.unit(p + 1) == u'\n';
            return (lastLineEnd || lastCRLF) && rest(p);
        };
    }

    // Characters "." does not match.
    static constexpr bool isLineTerminator(char32_t c) {
        return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    }

    // Character classes the expressions share. They are function objects rather than functions so
    // that each loop over characters inlines its test: as function pointers they make the listing
    // benchmark 11% slower on its mixed corpus and 26% on rejected lines.
    static constexpr auto isSpace = [](char32_t c) { return c == u' '; };
    static constexpr auto isNotSpace = [](char32_t c) { return c != u' '; };
    static constexpr auto isDigit = [](char32_t c) { return c >= u'0' && c <= u'9'; };
    static constexpr auto isAnyButLineEnd = [](char32_t c) { return !isLineTerminator(c); };
    static constexpr auto isNotSpaceOrDigit = [](char32_t c) {
        return c != u' ' && !(c >= u'0' && c <= u'9');
    };
    static auto digitIn(char16_t low, char16_t high) {
        return one([low, high](char32_t c) { return c >= low && c <= high; });
    }
    static auto character(char16_t wanted) {
        return one([wanted](char32_t c) { return c == wanted; });
    }
    static auto digits(int min, int max = unbounded) { return run(isDigit, min, max); }
    static auto spaces(int min) { return run(isSpace, min); }

    // A step budget well below what ICU's own limit allows, so that ICU never gives up on a line
    // whose search finished here.
    static constexpr int stepLimit = 20'000;

private:
    template <typename Element, typename Rest>
    bool repeatFrom(const Element& element, int min, int count, Pos p, Rest& rest) {
        if (!step()) return false;
        // A pass that consumed nothing ends the loop, as in ICU.
        if (element(*this, p, [&](Pos q) { return q > p && repeatFrom(element, min, count + 1, q, rest); }))
            return true;
        return count >= min && !exhausted() && rest(p);
    }

    std::u16string_view units_;
    ListMatch& match_;
    int steps_ = 0;
};

} // namespace qarvo
