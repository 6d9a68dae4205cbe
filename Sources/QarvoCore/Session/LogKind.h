#pragma once
// What a line of a session's log is: a command sent, a reply, progress, a debug trace or a failure.
namespace qarvo {

enum class LogKind { command, reply, info, debug, error };

} // namespace qarvo
