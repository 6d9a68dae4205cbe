/*
 * Cuts the accelerator text out of a caption, splits it at the plus signs and builds a key
 * sequence from the parts. The last part has to name the key, while the modifiers are looked up
 * among all the parts. Text without a usable key gives an empty sequence, so callers need no error
 * handling. Nothing is kept between calls.
 */
#include "Shell/MenuAccelerator.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <vector>

namespace qarvo {

namespace {
// Gives at least one part, even for empty text, so parse() may call back() on the result. "Ctrl+O"
// gives "Ctrl" and "O"; "Ctrl++" ends in an empty part and so names no key.
std::vector<std::string> splitAtPlus(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t plus; (plus = text.find('+', start)) != std::string::npos; start = plus + 1)
        parts.push_back(text.substr(start, plus - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Order and repetition do not matter, and words other than these three are ignored.
Qt::KeyboardModifiers modifiersOf(const std::vector<std::string>& parts) {
    const auto has = [&](const char* word) { return std::ranges::find(parts, word) != parts.end(); };
    Qt::KeyboardModifiers modifiers;
    if (has("Ctrl")) modifiers |= Qt::ControlModifier;
    if (has("Shift")) modifiers |= Qt::ShiftModifier;
    if (has("Alt")) modifiers |= Qt::AltModifier;
    return modifiers;
}

// F1 to F35, Qt's function keys; none for "F" alone, text that is not a number, or a key Qt lacks.
std::optional<Qt::Key> functionKey(const std::string& key) {
    if (key.size() < 2 || key[0] != 'F') return std::nullopt;
    int number = 0;
    const char* end = key.data() + key.size();
    const auto [stop, error] = std::from_chars(key.data() + 1, end, number);
    // from_chars() stops at the first character that is not a digit, so "F5x" is caught by
    // comparing stop with end.
    if (error != std::errc() || stop != end || number < 1 || number > 35) return std::nullopt;
    // Qt numbers its function keys in sequence, so "F4" is Key_F1 + 3.
    return static_cast<Qt::Key>(Qt::Key_F1 + number - 1);
}

std::optional<Qt::Key> keyOf(const std::string& key) {
    if (key == "Del") return Qt::Key_Delete;
    if (std::optional<Qt::Key> function = functionKey(key)) return function;
    const QString text = QString::fromStdString(key).toLower();
    if (text.isEmpty()) return std::nullopt;
    // One character is that key; a longer word is one of Qt's key names ("Enter", "Tab"…).
    const QKeySequence named =
        QKeySequence::fromString(text.size() == 1 ? text.toUpper() : text, QKeySequence::PortableText);
    // Text that Qt reads as several key strokes in a row is refused, since one accelerator is one
    // stroke.
    if (named.count() != 1) return std::nullopt;
    const Qt::Key found = named[0].key();
    if (found == Qt::Key_unknown) return std::nullopt;
    return found;
}
} // namespace

QKeySequence MenuAccelerator::parse(const std::string& text) {
    const std::vector<std::string> parts = splitAtPlus(text);
    const std::optional<Qt::Key> key = keyOf(parts.back());
    if (!key) return {};
    return QKeySequence(QKeyCombination(modifiersOf(parts), *key));
}

QKeySequence MenuAccelerator::fromCaption(const std::string& caption) {
    const std::size_t tab = caption.find('\t');
    if (tab == std::string::npos) return {};
    const std::size_t next = caption.find('\t', tab + 1);
    // A second tab ends the accelerator: "Open\tCtrl+O\tx" gives "Ctrl+O".
    return parse(caption.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1));
}

} // namespace qarvo
