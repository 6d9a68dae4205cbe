/*
 * Writes a small shell program into a temporary folder and points an environment variable at it,
 * so code that reads the variable runs the script instead. The script and this object talk only
 * through files there: numbered listings go in, a call log and a counter come out. The variable
 * belongs to the whole process, so only one such object should live at a time.
 */
#include "ScriptedServiceTool.h"

#include <cstdlib>
#include <sstream>

namespace qarvo::test {

ScriptedServiceTool::ScriptedServiceTool(std::vector<std::string> listings) {
    for (std::size_t i = 0; i < listings.size(); ++i)
        writeFile(dir_ / ("list." + std::to_string(i + 1)), listings[i]);
    // The script counts only the "list" runs and steps down from that number to a listing that
    // exists: with two listings, the third run looks for list.3, then prints list.2. With none it
    // reaches 0 and prints nothing. Other calls are logged and succeed silently.
    program_ = dir_ / "scutil";
    // Fields of a call are written tab-separated, one call per line.
    writeFile(program_, "#!/bin/sh\n"
                        "dir='" +
                            dir_.path().string() +
                            "'\n"
                            "for a in \"$@\"; do printf '%s\\t' \"$a\"; done >> \"$dir/calls\"\n"
                            "echo >> \"$dir/calls\"\n"
                            "[ \"$2\" = list ] || exit 0\n"
                            "n=$(( $(cat \"$dir/count\" 2>/dev/null || echo 0) + 1 ))\n"
                            "echo $n > \"$dir/count\"\n"
                            "while [ $n -gt 0 ] && [ ! -f \"$dir/list.$n\" ]; do n=$((n - 1)); done\n"
                            "[ $n -gt 0 ] && cat \"$dir/list.$n\"\n"
                            "exit 0\n");
    // Without the execute permission the file could not be started as a program.
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    ::setenv("QARVO_SCUTIL", program_.c_str(), 1);
}

ScriptedServiceTool::~ScriptedServiceTool() {
    ::unsetenv("QARVO_SCUTIL");
}

// Each field ends with a tab, the last one too, so "--nc\tlist\t" gives two fields and an empty
// argument survives as an empty field.
std::vector<std::vector<std::string>> ScriptedServiceTool::calls() const {
    std::vector<std::vector<std::string>> result;
    std::istringstream lines(readFile(dir_ / "calls"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (auto tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        result.push_back(fields);
    }
    return result;
}

// The whole vector must match: a run with one more argument is not counted.
int ScriptedServiceTool::count(const std::vector<std::string>& arguments) const {
    std::vector<std::string> wanted{"--nc"};
    wanted.insert(wanted.end(), arguments.begin(), arguments.end());
    int n = 0;
    for (const auto& call : calls())
        n += call == wanted ? 1 : 0;
    return n;
}

// For example "Connected", "ID1", "VPN" and "office" give: * (Connected)   ID1 VPN "office", with
// a newline at the end.
std::string ScriptedServiceTool::line(const std::string& status, const std::string& id,
                                      const std::string& kind, const std::string& name) {
    return "* (" + status + ")   " + id + " " + kind + " \"" + name + "\"\n";
}

} // namespace qarvo::test
