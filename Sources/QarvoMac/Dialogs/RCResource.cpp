/*
 * Reads Windows resource-script text into lookup tables of dialogs, menus and strings, and answers
 * queries on them. Text is split into lines, parse recognises the header of a block, and the
 * block's own parser consumes its lines and leaves the index behind them for the next round.
 * Statements are cut at commas outside quotes, then each piece is trimmed, unquoted or turned into
 * a number. The shared instance is built on first use from the script of the current language and
 * then the compiled templates. A script that cannot be read or is damaged does not stop loading:
 * the problem is kept until verify reports it, and verify also fills gaps from a fallback script.
 */
#include "Dialogs/RCResource.h"

#include "Dialogs/CompiledTemplates.h"
#include "Dialogs/RCResourceError.h"
#include "Platform/AppPaths.h"
#include "Platform/StringHelpers.h"
#include "Settings/AppLanguage.h"
#include "Text/UTF8Sequence.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace qarvo {

namespace {

// Horizontal white space as the script's lines are trimmed: tab and the Unicode space separators.
// Carriage return and line feed are deliberately not included.
bool isSpace(char32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point at `index`, returning its length in bytes; malformed bytes count as one
// byte that is not a space.
std::size_t decodeAt(std::string_view text, std::size_t index, char32_t& c) {
    // The lead byte gives the length; a stray continuation byte (0x80 to 0xBF) gives 0 and takes
    // the malformed path, as does a sequence cut off by the end of the text. `index` must lie
    // inside the text.
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || index + length > text.size()) {
        c = 0xFFFD;
        return 1;
    }
    // The mask keeps the payload bits of the lead byte, and each further byte adds six. For E3 80
    // 80 the length is 3 and the mask 0x0F, so c runs 0x3, 0xC0, 0x3000, the ideographic space.
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[index + k]) & 0x3F);
    return length;
}

// Steps back from the last byte over at most three continuation bytes, as a UTF-8 sequence has no
// more than four bytes. The text must not be empty, or size() - 1 wraps around.
std::size_t lastCodePointStart(std::string_view text) {
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return start;
}

// The search resumes behind each inserted text, so a replacement is not itself searched again:
// four quotes with "" replaced by " become two, not one. `from` must not be empty, since an empty
// string matches at every position and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Accepts both CRLF and LF endings; a carriage return without a line feed stays in its line. The
// piece after the last line feed is always added, so there is at least one line, and text ending
// in a line feed yields a final empty one.
std::vector<std::string> splitLines(std::string_view text) {
    std::string unified(text);
    replaceAll(unified, "\r\n", "\n");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = unified.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(unified.substr(start, end - start));
    lines.push_back(unified.substr(start));
    return lines;
}

// Only the space character separates words, and runs of spaces yield no empty words. A tab stays
// inside its word.
std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) words.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string join(const std::vector<std::string>& words, std::size_t from, std::string_view separator) {
    std::string joined;
    for (std::size_t k = from; k < words.size(); ++k) {
        if (k > from) joined += separator;
        joined += words[k];
    }
    return joined;
}

// "A | NOT B" becomes "A" and "NOT B": each part is trimmed but the space after NOT is kept, which
// hasStyle and hasNotStyle rely on when they compare whole parts.
std::vector<std::string> splitStyle(std::string_view style) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = style.find('|', start);
        parts.emplace_back(
            RCResource::trim(style.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// `ok` turns false both when the file cannot be opened and when reading breaks off, so an empty
// result with `ok` true means a file that really is empty.
std::string readFileBytes(const std::filesystem::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = !in.bad();
    return bytes;
}

// One ICU pattern compiled on first use and kept; none when it cannot be built.
const icu::RegexPattern* compiledPattern(const char* pattern) {
    // The caller owns the result. menuTitle holds its patterns in static variables, so they last
    // for the life of the process.
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexPattern* compiled =
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, status);
    if (U_FAILURE(status)) {
        delete compiled;
        return nullptr;
    }
    return compiled;
}

// On a missing pattern or any ICU error the text comes back unchanged, so a failure leaves a mark
// visible in a title rather than losing the title.
std::string removeMatches(const std::string& text, const icu::RegexPattern* pattern) {
    if (!pattern) return text;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher reads the input in place, so it must outlive the matcher.
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) return text;
    icu::UnicodeString result = matcher->replaceAll(icu::UnicodeString(), status);
    if (U_FAILURE(status)) return text;
    std::string out;
    result.toUTF8String(out);
    return out;
}

// Created once and never freed. Numbers are read in the "C" locale so that "1.5" parses with a
// point even where the process locale uses a decimal comma.
locale_t posixLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

// ---- values

RCResource::MenuEntry RCResource::MenuEntry::item(std::string text, std::string id) {
    return {Kind::item, std::move(text), std::move(id), {}};
}

RCResource::MenuEntry RCResource::MenuEntry::popup(std::string text, std::vector<MenuEntry> items) {
    return {Kind::popup, std::move(text), {}, std::move(items)};
}

// A negation wins wherever it stands: "X | NOT X" and "NOT X | X" both give false. Whole parts are
// compared, so a flag that merely begins with the same letters does not match.
bool RCResource::Control::hasStyle(const std::string& flag) const {
    bool named = false;
    for (const std::string& part : splitStyle(style)) {
        if (part == "NOT " + flag) return false;
        if (part == flag) named = true;
    }
    return named;
}

// Tells a flag switched off explicitly from one that is just absent; hasStyle returns false for
// both.
bool RCResource::Control::hasNotStyle(const std::string& flag) const {
    for (const std::string& part : splitStyle(style))
        if (part == "NOT " + flag) return true;
    return false;
}

// ---- the grammar's pieces

std::string_view RCResource::trim(std::string_view text) {
    // The result is a view into the caller's text, which must outlive it. Both ends are examined
    // by whole code points, because a space such as U+3000 takes three bytes.
    char32_t c = 0;
    while (!text.empty()) {
        std::size_t length = decodeAt(text, 0, c);
        if (!isSpace(c)) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t start = lastCodePointStart(text);
        decodeAt(text, start, c);
        if (!isSpace(c)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// Pieces keep their quotes and surrounding spaces; unquote and trim deal with those later. `"A,
// ""B""",ID` gives two pieces, `"A, ""B"""` and `ID`. Empty text still gives one empty piece,
// which is why parseMenu can read args[0] without a check.
std::vector<std::string> RCResource::splitArgs(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    bool inQuotes = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        // A doubled quote inside a string is a literal quote and must not end the quoted state.
        // Both characters are copied so that unquote can fold them into one.
        if (c == '"' && inQuotes && k + 1 < text.size() && text[k + 1] == '"') {
            piece += "\"\"";
            ++k;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            piece += c;
        } else if (c == ',' && !inQuotes) {
            pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.push_back(std::move(piece));
    return pieces;
}

// Text without quotes at both ends is returned trimmed, with its escapes left alone. Inside
// quotes, doubled quotes become one, the two-character escapes for line feed and tab become the
// real characters, and an escaped carriage return disappears, so line breaks are plain line feeds.
std::string RCResource::unquote(std::string_view text) {
    text = trim(text);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
    std::string inner(text.substr(1, text.size() - 2));
    replaceAll(inner, "\"\"", "\"");
    replaceAll(inner, "\\r\\n", "\n");
    replaceAll(inner, "\\n", "\n");
    replaceAll(inner, "\\t", "\t");
    replaceAll(inner, "\\r", "");
    return inner;
}

// The whole piece has to be a number: "12" gives 12, while "12x", a name or an empty piece gives
// 0. The copy into a string supplies the terminating null that strtod_l needs.
double RCResource::numberArg(std::string_view text) {
    const std::string number(trim(text));
    if (number.empty()) return 0;
    char* end = nullptr;
    const double value = strtod_l(number.c_str(), &end, posixLocale());
    return end == number.c_str() + number.size() ? value : 0;
}

std::string RCResource::decodeUTF8(std::string_view bytes, std::size_t& replacements) {
    replacements = 0;
    return UTF8Sequence::repaired(bytes, &replacements);
}

// ---- lookups

std::string RCResource::string(const std::string& id, const std::vector<Argument>& arguments) const {
    // An unknown id is returned as the text itself, so a missing string shows up as its id instead
    // of as nothing.
    auto found = strings.find(id);
    std::string text = found == strings.end() ? id : found->second;
    for (std::size_t position = 0; position < arguments.size(); ++position) {
        const std::string& argument = arguments[position].text();
        // Each argument fills every numbered mark of its position and then the first bare {} still
        // left. "{} of {}" with 3 and 7 becomes "3 of {}" after the first round and "3 of 7" after
        // the second.
        replaceAll(text, "{" + std::to_string(position) + "}", argument);
        if (std::size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, argument);
    }
    return text;
}

std::string RCResource::menuTitle(const std::string& caption) {
    static const icu::RegexPattern* japaneseMark = compiledPattern(R"(\(&[^)]\))");
    static const icu::RegexPattern* letterMark = compiledPattern(R"(\([A-Z]\)(?=\.\.\.|$|\t))");
    // Whole marks such as (&O) go first, while the ampersand still identifies them: "開く(&O)..."
    // becomes "開く...".
    std::string title = removeMatches(caption, japaneseMark);
    // A doubled ampersand stands for a literal one and is parked as \x01 while the single ones are
    // removed: "&Save && Exit" becomes "Save & Exit".
    replaceAll(title, "&&", "\x01");
    replaceAll(title, "&", "");
    replaceAll(title, "\x01", "&");
    // Removes a bracketed capital without ampersand, but only at the end or before "..." or a tab;
    // the lookahead leaves what follows in place, so "Open(O)\tCtrl+O" keeps its shortcut.
    return removeMatches(title, letterMark);
}

// ---- parsing

RCResource::RCResource(std::string_view text) {
    parse(text);
}

// The compiled text is parsed after the file, so where both define the same name, the compiled
// definition replaces the one from the file.
RCResource::RCResource() {
    const bool japanese = AppLanguage::isJapanese();
    readScriptFile(scriptURL(japanese));
    // Parsed on its own, so a block left open at the end of the file cannot swallow it.
    parse(CompiledTemplates::text(japanese));
}

void RCResource::readScriptFile(const std::filesystem::path& path) {
    bool ok = false;
    const std::string bytes = readFileBytes(path, ok);
    // Nothing is thrown here: the message waits in loadProblem_ for verify, and the tables stay as
    // they were.
    if (!ok) {
        loadProblem_ = L("リソースファイル " + path.string() + " を読み込めません。",
                         "The resource file " + path.string() + " cannot be read.");
        return;
    }
    // A damaged file is still parsed in its repaired form; the count of replacements only goes
    // into the message.
    std::size_t replacements = 0;
    const std::string text = decodeUTF8(bytes, replacements);
    if (replacements > 0)
        loadProblem_ = L("リソースファイル " + path.string() + " が壊れています (不正なバイト列 " +
                             std::to_string(replacements) + " 箇所を置き換えました)。",
                         "The resource file " + path.string() + " is damaged (" +
                             std::to_string(replacements) + " invalid byte sequences were replaced).");
    parse(text);
}

// Adds to the tables already present, a later definition replacing an earlier one of the same
// name. Lines that open no known block are skipped.
void RCResource::parse(std::string_view text) {
    const std::vector<std::string> lines = splitLines(text);
    std::size_t index = 0;
    while (index < lines.size()) {
        const std::string_view line = trim(lines[index]);
        const std::vector<std::string> words = splitWords(line);
        // DIALOGEX is followed by its position and size on the same line, hence "at least two"
        // words, while a MENU header must have exactly two.
        if (words.size() >= 2 && words[1] == "DIALOGEX") {
            index = parseDialog(lines, index);
        } else if (words.size() == 2 && words[1] == "MENU") {
            // parseMenu advances `index` itself through the reference, unlike the other two
            // parsers, which return the new index.
            ++index;
            menus[words[0]] = parseMenu(lines, index);
        } else if (line == "STRINGTABLE") {
            index = parseStringTable(lines, index + 1);
        } else {
            ++index;
        }
    }
}

std::size_t RCResource::parseDialog(const std::vector<std::string>& lines, std::size_t index) {
    const std::vector<std::string> words = splitWords(trim(lines[index]));
    Dialog dialog;
    dialog.name = words[0];
    std::vector<double> numbers;
    // "NAME DIALOGEX 0, 0, 200, 100" leaves "0, 0, 200, 100", so numbers[2] and numbers[3] are
    // width and height. A word before the first number does no harm: "WORD 0" is one piece, reads
    // as 0 and keeps the count of positions.
    const std::string header = join(words, 2, " ");
    std::size_t start = 0;
    while (start <= header.size()) {
        std::size_t end = header.find(',', start);
        if (end == std::string::npos) end = header.size();
        if (end > start) numbers.push_back(numberArg(std::string_view(header).substr(start, end - start)));
        start = end + 1;
    }
    if (numbers.size() > 2) dialog.width = numbers[2];
    if (numbers.size() > 3) dialog.height = numbers[3];

    ++index;
    // Between the header and BEGIN only the caption is kept; other lines are passed over. Without
    // a BEGIN the rest of the lines is used up and the dialog is stored without controls.
    bool begun = false;
    while (index < lines.size() && !begun) {
        const std::string_view line = trim(lines[index++]);
        if (line == "BEGIN")
            begun = true;
        else if (line.starts_with("CAPTION "))
            dialog.caption = unquote(line.substr(8));
    }
    while (begun && index < lines.size()) {
        std::string statement(trim(lines[index++]));
        if (statement == "END") break;
        // A statement broken after a comma or a style operator continues on the next line.
        while ((statement.ends_with(',') || statement.ends_with('|')) && index < lines.size())
            statement += " " + std::string(trim(lines[index++]));
        // Statements of an unknown kind yield no control and are dropped without a message.
        if (auto control = parseControl(statement)) dialog.controls.push_back(std::move(*control));
    }
    // std::move is only a cast, so the name is still intact when it is used as the key; the
    // contents move in the assignment that follows.
    dialogs[dialog.name] = std::move(dialog);
    return index;
}

// The first word chooses one of three argument orders. `PUSHBUTTON "OK",IDOK,10,20,50,14` gives
// text OK, id IDOK, x 10, y 20, w 50, h 14 and an empty style.
std::optional<RCResource::Control> RCResource::parseControl(const std::string& statement) {
    const std::size_t split = statement.find_first_of(" \t");
    if (split == std::string::npos) return std::nullopt;
    Control control;
    control.kind = statement.substr(0, split);
    const std::vector<std::string> args = splitArgs(trim(std::string_view(statement).substr(split + 1)));
    // Trailing arguments may be left out: a missing one reads as empty text, which numberArg turns
    // into 0.
    auto arg = [&](std::size_t k) {
        return k < args.size() ? std::string_view(args[k]) : std::string_view();
    };
    auto setRect = [&](std::size_t first) {
        control.x = numberArg(arg(first));
        control.y = numberArg(arg(first + 1));
        control.w = numberArg(arg(first + 2));
        control.h = numberArg(arg(first + 3));
    };
    static const std::vector<std::string> textKinds = {
        "LTEXT",    "CTEXT",    "RTEXT",        "PUSHBUTTON",  "DEFPUSHBUTTON",
        "GROUPBOX", "CHECKBOX", "AUTOCHECKBOX", "RADIOBUTTON", "AUTORADIOBUTTON"};
    static const std::vector<std::string> fieldKinds = {"EDITTEXT", "COMBOBOX", "LISTBOX", "SCROLLBAR"};
    auto among = [&](const std::vector<std::string>& kinds) {
        return std::find(kinds.begin(), kinds.end(), control.kind) != kinds.end();
    };
    // The generic form names its class and puts the style before the rectangle; the other kinds
    // have the style last.
    if (control.kind == "CONTROL") {
        control.text = unquote(arg(0));
        control.id = trim(arg(1));
        control.className = unquote(arg(2));
        control.style = trim(arg(3));
        setRect(4);
    } else if (among(textKinds) || control.kind == "ICON") {
        // An icon's first argument names a resource and is kept as written, quotes included.
        control.text = control.kind == "ICON" ? std::string(trim(arg(0))) : unquote(arg(0));
        control.id = trim(arg(1));
        setRect(2);
        control.style = trim(arg(6));
    } else if (among(fieldKinds)) {
        // These kinds carry no text, so every argument stands one place earlier than in the group
        // above.
        control.id = trim(arg(0));
        setRect(1);
        control.style = trim(arg(5));
    } else {
        return std::nullopt;
    }
    return control;
}

std::vector<RCResource::MenuEntry> RCResource::parseMenu(const std::vector<std::string>& lines,
                                                         std::size_t& index) {
    // Each call consumes one BEGIN and its matching END. `index` is shared by all nesting levels,
    // so after a nested popup the outer loop goes on right behind the inner END. If the lines run
    // out first, the entries read so far are returned.
    std::vector<MenuEntry> entries;
    while (index < lines.size() && trim(lines[index]) != "BEGIN")
        ++index;
    if (index == lines.size()) return entries;
    ++index;
    while (index < lines.size()) {
        const std::string_view line = trim(lines[index++]);
        if (line == "END") return entries;
        if (line.starts_with("POPUP ")) {
            std::string caption = unquote(line.substr(6));
            entries.push_back(MenuEntry::popup(std::move(caption), parseMenu(lines, index)));
        } else if (line == "MENUITEM SEPARATOR") {
            // Has to be tested before the general MENUITEM case, whose prefix it also matches.
            entries.push_back(MenuEntry::separator());
        } else if (line.starts_with("MENUITEM ")) {
            // Splitting outside quotes lets a caption contain commas. Arguments after the id are
            // ignored.
            const std::vector<std::string> args = splitArgs(line.substr(9));
            entries.push_back(
                MenuEntry::item(unquote(args[0]), args.size() > 1 ? std::string(trim(args[1])) : ""));
        }
    }
    return entries;
}

std::size_t RCResource::parseStringTable(const std::vector<std::string>& lines, std::size_t index) {
    while (index < lines.size()) {
        const std::string_view line = trim(lines[index++]);
        if (line == "END") break;
        if (line == "BEGIN" || line.empty()) continue;
        // With text on the same line, everything before the first quote is the id. An id alone on
        // the very last line has no text to take and is dropped.
        if (const std::size_t quote = line.find('"'); quote != std::string_view::npos) {
            strings[std::string(trim(line.substr(0, quote)))] = unquote(line.substr(quote));
        } else if (index < lines.size()) {
            // The id alone on its line: the text is the next line, whatever it holds.
            strings[std::string(line)] = unquote(lines[index++]);
        }
    }
    return index;
}

// ---- the shared script

RCResource& RCResource::mutableShared() {
    // Built on the first call, so the language in force at that moment decides which script the
    // process works with.
    static RCResource instance;
    return instance;
}

const RCResource& RCResource::shared() {
    return mutableShared();
}

std::filesystem::path RCResource::scriptURL(bool japanese) {
    return AppPaths::resourceFolder() / (japanese ? "qarvo.ja-JP.rc" : "qarvo.en-US.rc");
}

std::filesystem::path RCResource::scriptURL() {
    return scriptURL(AppLanguage::isJapanese());
}

std::filesystem::path RCResource::resourceURL(const std::string& fileName) {
    return scriptURL().parent_path() / fileName;
}

// insert leaves existing keys alone, so present definitions win. Entries are taken whole: a dialog
// that exists but lacks a control is not completed from the other one.
void RCResource::addMissing(const RCResource& other) {
    dialogs.insert(other.dialogs.begin(), other.dialogs.end());
    menus.insert(other.menus.begin(), other.menus.end());
    strings.insert(other.strings.begin(), other.strings.end());
}

// Returns messages for problems that can be lived with and throws only when a template is missing
// even after the fallback. May add definitions to this object, so it belongs before the lookups
// that depend on them.
std::vector<std::string> RCResource::verify(const std::vector<std::string>& templateNames,
                                            const std::vector<std::string>& menuNames,
                                            const std::vector<std::string>& stringIds,
                                            const std::filesystem::path& fallbackScript) {
    std::vector<std::string> problems;
    if (loadProblem_) problems.push_back(*loadProblem_);
    std::vector<std::string> missing;
    for (const auto& name : templateNames)
        if (!dialogs.contains(name)) missing.push_back(name);
    for (const auto& name : menuNames)
        if (!menus.contains(name)) missing.push_back(name);
    for (const auto& id : stringIds)
        if (!strings.contains(id)) missing.push_back(id);
    // The fallback script is read only when something is actually missing.
    if (missing.empty()) return problems;

    // Built from empty text so that it holds nothing but the fallback script; the default
    // constructor would load the current language's definitions as well.
    RCResource fallback(std::string_view{});
    fallback.readScriptFile(fallbackScript);
    addMissing(fallback);
    const std::string count = std::to_string(missing.size());
    problems.push_back(L("リソースファイルに " + missing.front() + " など " + count +
                             " 個の定義がないため、" + fallbackScript.string() + " の定義を使います。",
                         "The resource file lacks " + count + " definitions such as " + missing.front() +
                             "; those of " + fallbackScript.string() + " are used instead."));
    // Only templates are checked again. A string still missing is shown by its id.
    for (const auto& name : templateNames)
        if (!dialogs.contains(name)) throw RCResourceError::missingTemplate(name);
    return problems;
}

std::vector<std::string> RCResource::verifyShared(const std::vector<std::string>& templateNames,
                                                  const std::vector<std::string>& menuNames,
                                                  const std::vector<std::string>& stringIds) {
    // The fallback is the script of the other language, so a Japanese run fills its gaps from the
    // English one and the other way round.
    return mutableShared().verify(templateNames, menuNames, stringIds, scriptURL(!AppLanguage::isJapanese()));
}

} // namespace qarvo
