#pragma once
// A stand-in for the network-service tool (QARVO_SCUTIL) that plays a script of listings: the n-th
// "--nc list" prints listing n (the last one once the script runs out), and every run's argument
// vector is recorded. Installs itself in the environment and removes itself when the object goes.
#include "TempDir.h"

#include <string>
#include <vector>

namespace qarvo::test {

class ScriptedServiceTool {
public:
    // Each listing is the whole text one "list" prints.
    explicit ScriptedServiceTool(std::vector<std::string> listings);
    ~ScriptedServiceTool();
    ScriptedServiceTool(const ScriptedServiceTool&) = delete;
    ScriptedServiceTool& operator=(const ScriptedServiceTool&) = delete;

    // The argument vectors of every run, in order, each without the program itself.
    std::vector<std::vector<std::string>> calls() const;
    // How many runs had these arguments after "--nc".
    int count(const std::vector<std::string>& arguments) const;
    const std::filesystem::path& program() const { return program_; }

    // One listing line as the tool prints it.
    static std::string line(const std::string& status, const std::string& id, const std::string& kind,
                            const std::string& name);

private:
    TempDir dir_{"qarvo-nc-standin"};
    std::filesystem::path program_;
};

} // namespace qarvo::test
