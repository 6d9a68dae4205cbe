#include "Settings/Wildcard.h"

#include <memory>
#include <optional>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <vector>

namespace qarvo {

namespace {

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
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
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

} // namespace

bool Wildcard::match(const std::string& pattern, const std::string& name) {
    static const icu::UnicodeString star(u"*");
    static const icu::UnicodeString question(u"?");
    const auto p = characters(pattern);
    const auto n = characters(name);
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

} // namespace qarvo
