#pragma once
// A scripted FTP server whose every folder lists two subfolders, "left" and "right": a tree that
// widens without end, which no depth cap reaches. CWD goes anywhere and PWD names the folder.
#include "ScriptedPeer.h"

#include <memory>

namespace qarvo::test {

// Serves `connections` sessions in turn.
std::unique_ptr<ScriptedPeer> wideTreePeer(int connections = 1);

} // namespace qarvo::test
