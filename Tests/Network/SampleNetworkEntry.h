#pragma once
// An L2TP entry with every field set, as the editor tests of both back ends create it.
#include "Network/NetworkServiceEditor.h"

namespace qarvo::test {

inline NetworkServiceEditor::Entry officeL2TP() {
    return {.name = "Office",
            .kind = NetworkServiceEditor::Kind::l2tp,
            .address = "vpn.example.com",
            .user = "alice",
            .password = "pw",
            .secret = "psk",
            .group = "sales"};
}

} // namespace qarvo::test
