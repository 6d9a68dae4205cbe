#pragma once
// Sample records for the settings tests.
#include "SampleHostSetting.h"

namespace qarvo::test {

// Every field differs from its default, so a lost or misnamed key shows up in a round trip: also
// the fields a settings file keeps elsewhere, and a time zone that is never this machine's own.
inline HostSetting everyFieldChanged() {
    HostSetting h = everyHostFieldChanged();
    h.anonymous = true;
    h.transferType = 1;
    h.timeZone = HostSetting::defaultTimeZone() + 3;
    return h;
}

} // namespace qarvo::test
