#pragma once
// The checked-in list of resource names the program relies on (templates with their control ids,
// menus, menu commands and string ids), read from the resource folder.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qarvo {

struct ResourceInventory {
    struct Template {
        std::string name;
        std::vector<std::string> controls;
        // The controls that must mask what is typed (passwords and pass phrases).
        std::set<std::string> passwordControls;
    };

    std::vector<Template> templates;
    std::map<std::string, int> menus; // name and the least number of top-level submenus
    std::vector<std::pair<std::string, std::string>> popups; // menu, submenu text
    std::vector<std::pair<std::string, std::string>> items;  // menu, command id
    std::map<std::string, int> strings;                      // id and its argument count

    static std::filesystem::path defaultURL();
    // Throws RCResourceError when the file cannot be read.
    static ResourceInventory load(const std::filesystem::path& path);
    static ResourceInventory parse(std::string_view text);

    std::vector<std::string> templateNames() const;
    std::vector<std::string> menuNames() const;
    std::vector<std::string> stringIds() const;

    // Checks the shared resource script against the inventory at start-up (see RCResource::verifyShared);
    // returns the problems to report once, throws RCResourceError when the program cannot go on.
    static std::vector<std::string> verifyAtStartup();
};

} // namespace qarvo
