#pragma once
// Where this run would keep its portable settings file: the file named on its command line or in
// QARVO_INI, else qarvo.ini beside the program.
#include <filesystem>

namespace qarvo {

struct PortableLocation {
    static std::filesystem::path current();
};

} // namespace qarvo
