#pragma once
// The host store's file text: the default settings and the tree as indented JSON with sorted keys,
// written without recursion. Indentation stops growing below the deepest level a settings file may
// nest, so the text of any tree stays linear in its size.
#include "Settings/HostNode.h"

#include <string>
#include <vector>

namespace qarvo {

class HostTreeJSON {
public:
    static std::string write(const std::vector<HostNode>& nodes, const HostSetting& defaultSetting);
};

} // namespace qarvo
