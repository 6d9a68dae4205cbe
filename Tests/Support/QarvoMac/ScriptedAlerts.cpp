/*
 * Answers alerts from two queues; a typed text is used up only by a request with a secureText to
 * fill.
 */
#include "QarvoMac/ScriptedAlerts.h"

namespace qarvo::test {

int ScriptedAlerts::show(const Request& request) {
    shown.push_back(request);
    if (request.secureText && !typed.empty()) {
        *request.secureText = typed.front();
        typed.pop_front();
    }
    if (answers.empty()) return 0;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace qarvo::test
