#pragma once
// The resource script of the user-interface language: dialog templates, menus and the string table,
// parsed leniently from resource-script text, with the lookups the dialogs and menus need.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qarvo {

class RCResource {
public:
    // One control statement of a template; positions and sizes are in dialog units.
    struct Control {
        std::string kind;
        std::string text;
        std::string id;
        std::string className;
        std::string style;
        double x = 0;
        double y = 0;
        double w = 0;
        double h = 0;

        bool hasStyle(const std::string& flag) const;
        bool hasNotStyle(const std::string& flag) const;
    };

    struct Dialog {
        std::string name;
        double width = 0;
        double height = 0;
        std::string caption;
        std::vector<Control> controls;
    };

    struct MenuEntry {
        enum class Kind { item, popup, separator };
        Kind kind = Kind::separator;
        std::string text;
        std::string id;
        std::vector<MenuEntry> items;

        static MenuEntry item(std::string text, std::string id);
        static MenuEntry popup(std::string text, std::vector<MenuEntry> items);
        static MenuEntry separator() { return {}; }
        bool operator==(const MenuEntry&) const = default;
    };

    // A string-table argument: whole numbers print in decimal, texts as they are.
    class Argument {
    public:
        Argument(std::string text) : text_(std::move(text)) {}
        Argument(const char* text) : text_(text) {}
        template <class T, class = std::enable_if_t<std::is_integral_v<T>>>
        Argument(T number) : text_(std::to_string(number)) {}
        const std::string& text() const { return text_; }

    private:
        std::string text_;
    };

    std::map<std::string, Dialog> dialogs;
    std::map<std::string, std::vector<MenuEntry>> menus;
    std::map<std::string, std::string> strings;

    // Reads the script file of the user-interface language, then the compiled-in templates.
    RCResource();
    // Parses exactly this text and nothing else.
    explicit RCResource(std::string_view text);

    // The process-wide script, built on first use.
    static const RCResource& shared();

    static std::filesystem::path scriptURL();
    static std::filesystem::path scriptURL(bool japanese);
    static std::filesystem::path resourceURL(const std::string& fileName);

    std::string string(const std::string& id, const std::vector<Argument>& arguments = {}) const;
    static std::string menuTitle(const std::string& caption);

    // Why the script file could not be used as it is (unreadable or not valid UTF-8), if so.
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }

    // Start-up check against the names the program uses: when any is missing, everything this
    // script lacks is taken from the fallback script file. Returns the problems to show the user
    // once; throws RCResourceError when a template is still missing.
    std::vector<std::string> verify(const std::vector<std::string>& templateNames,
                                    const std::vector<std::string>& menuNames,
                                    const std::vector<std::string>& stringIds,
                                    const std::filesystem::path& fallbackScript);
    // The same for the shared script, falling back to the other language's script file.
    static std::vector<std::string> verifyShared(const std::vector<std::string>& templateNames,
                                                 const std::vector<std::string>& menuNames,
                                                 const std::vector<std::string>& stringIds);
    // Adds every template, menu and string of `other` that this script lacks.
    void addMissing(const RCResource& other);

    // The pieces of the grammar, usable on their own.
    static std::vector<std::string> splitArgs(std::string_view text);
    static std::string unquote(std::string_view text);
    static double numberArg(std::string_view text);
    static std::string_view trim(std::string_view text);

    // Decodes UTF-8, replacing every malformed sequence with U+FFFD; counts the replacements.
    static std::string decodeUTF8(std::string_view bytes, std::size_t& replacements);

private:
    static RCResource& mutableShared();
    void parse(std::string_view text);
    std::size_t parseDialog(const std::vector<std::string>& lines, std::size_t index);
    std::size_t parseStringTable(const std::vector<std::string>& lines, std::size_t index);
    static std::vector<MenuEntry> parseMenu(const std::vector<std::string>& lines, std::size_t& index);
    // Popups inside popups, the menu bar not counted; ours go two deep.
    static constexpr std::size_t maxMenuDepth = 8;
    static std::optional<Control> parseControl(const std::string& statement);
    void readScriptFile(const std::filesystem::path& path);

    std::optional<std::string> loadProblem_;
};

} // namespace qarvo
