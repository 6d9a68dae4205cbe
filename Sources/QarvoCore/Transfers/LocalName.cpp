/*
 * Turns a server's name into a local path in two stages: text rules first, then checks on the
 * result. The order matters, because the semicolon cut can change what a component is: "..;1"
 * becomes "..". Both path builders check components before joining and the whole path afterwards,
 * and give no path if either check fails.
 */
#include "Transfers/LocalName.h"

#include "Platform/SafeName.h"
#include "Transfers/NameText.h"

#include <algorithm>

namespace qarvo {
namespace fs = std::filesystem;

namespace {

std::string_view beforeSemicolon(std::string_view component) {
    return component.substr(0, component.find(';'));
}

// Lexically, so a folder that does not exist yet is judged the same way.
bool staysInside(const fs::path& folder, const fs::path& joined) {
    const fs::path base = folder.lexically_normal();
    const fs::path target = joined.lexically_normal();
    // Compares whole path elements, not characters: for "/a/b", "/a/b/c" passes and "/a/bc" does
    // not. The target must have an element left over, so the folder itself fails. An empty folder
    // passes with any non-empty target, which the mirror's name check relies on.
    auto [baseEnd, targetAt] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    // A trailing separator of the folder leaves an empty last element.
    return (baseEnd == base.end() || baseEnd->empty()) && targetAt != target.end();
}

} // namespace

std::string LocalName::convert(std::string_view remoteName, const Rules& rules) {
    std::string cut;
    cut.reserve(remoteName.size());
    for (std::size_t start = 0;;) {
        const std::size_t slash = remoteName.find('/', start);
        // For the last component `slash` is npos; the oversized count is clamped to the end of the
        // text. With the cut on, "DIR;1/F.TXT;3" becomes "DIR/F.TXT".
        const std::string_view component = remoteName.substr(start, slash - start);
        cut += rules.vaxSemicolon ? beforeSemicolon(component) : component;
        if (slash == std::string_view::npos) break;
        cut += '/';
        start = slash + 1;
    }
    return NameText::convertCase(cut, rules.fnameCnv);
}

std::optional<fs::path> LocalName::inFolder(const fs::path& folder, std::string_view localName) {
    if (!localName.empty() && localName.front() == '/') {
        const std::size_t lastSlash = localName.find_last_of('/');
        // "/pub/x.txt" leaves "x.txt"; a relative name with a slash is not shortened and goes to
        // the check whole.
        localName.remove_prefix(lastSlash + 1);
    }
    if (!SafeName::isSingleComponent(localName)) return std::nullopt;
    fs::path joined = folder / fs::path(std::string(localName));
    if (!staysInside(folder, joined)) return std::nullopt;
    return joined;
}

std::optional<fs::path> LocalName::belowFolder(const fs::path& folder, std::string_view relativePath) {
    fs::path joined = folder;
    for (std::size_t start = 0;;) {
        const std::size_t slash = relativePath.find('/', start);
        const std::string_view component = relativePath.substr(start, slash - start);
        if (!SafeName::isSingleComponent(component)) return std::nullopt;
        joined /= fs::path(std::string(component));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (!staysInside(folder, joined)) return std::nullopt;
    return joined;
}

} // namespace qarvo
