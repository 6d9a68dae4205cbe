#pragma once
// The dialog templates carried inside the program in both languages (the host settings' VPN and
// tunnel pages, the VPN switch question and the network-service manager). They are parsed after the
// script file, so they exist even when the file lacks them and replace same-named ones.
#include <string_view>

namespace qarvo {

struct CompiledTemplates {
    static std::string_view english();
    static std::string_view japanese();
    static std::string_view text(bool japanese) {
        return japanese ? CompiledTemplates::japanese() : english();
    }
};

} // namespace qarvo
