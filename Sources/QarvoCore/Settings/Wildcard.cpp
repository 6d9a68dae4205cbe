#include "Settings/Wildcard.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <vector>

namespace qarvo {

namespace {

bool isASCII(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Plain ASCII needs none of the Unicode work below: lower-casing goes byte by byte, nothing
// composes, and every byte is a character of its own except CR LF, which is one. This is what a
// transfer meets for nearly every name, once per pattern of a list.
std::vector<std::string_view> asciiCharacters(const std::string& lowered) {
    std::vector<std::string_view> result;
    const std::string_view text(lowered);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        result.push_back(text.substr(at, length));
        at += length;
    }
    return result;
}

// Not std::tolower: the process's locale (a Turkish one, say) must not change what matches.
std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Making a character break iterator costs more than a whole match, so each thread keeps one.
icu::BreakIterator* clusterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

// Lower-cased (locale-independent), composed, and split into grapheme clusters.
std::vector<icu::UnicodeString> characters(const std::string& text) {
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    source.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(source, status);
        if (U_SUCCESS(status)) source = composed;
    }
    std::vector<icu::UnicodeString> result;
    icu::BreakIterator* clusters = clusterIterator();
    if (!clusters) {
        for (int32_t i = 0; i < source.length(); i = source.moveIndex32(i, 1))
            result.emplace_back(source, i, source.moveIndex32(i, 1) - i);
        return result;
    }
    clusters->setText(source);
    for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next())
        result.emplace_back(source, start, end - start);
    return result;
}

template <class Character>
bool matchCharacters(const std::vector<Character>& p, const std::vector<Character>& n, const Character& star,
                     const Character& question) {
    size_t i = 0, j = 0, mark = 0;
    std::optional<size_t> starAt;
    while (j < n.size()) {
        if (i < p.size() && p[i] == question) {
            ++i, ++j;
        } else if (i < p.size() && p[i] == n[j]) {
            ++i, ++j;
        } else if (i < p.size() && p[i] == star) {
            starAt = i;
            mark = j;
            ++i;
        } else if (!starAt) {
            return false;
        } else {
            j = ++mark;
            i = *starAt + 1;
        }
    }
    while (i < p.size() && p[i] == star)
        ++i;
    return i == p.size();
}

} // namespace

bool Wildcard::match(const std::string& pattern, const std::string& name) {
    if (isASCII(pattern) && isASCII(name)) {
        const std::string loweredPattern = asciiLower(pattern);
        const std::string loweredName = asciiLower(name);
        return matchCharacters<std::string_view>(asciiCharacters(loweredPattern),
                                                 asciiCharacters(loweredName), "*", "?");
    }
    static const icu::UnicodeString star(u"*");
    static const icu::UnicodeString question(u"?");
    return matchCharacters(characters(pattern), characters(name), star, question);
}

} // namespace qarvo
