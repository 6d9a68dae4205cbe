#pragma once
// The listing lines of mainframes and minicomputers: MVS data sets, Stratus (with its section
// headers), VMS, iRMX and NonStop.
#include "Text/ListFormat.h"

namespace qarvo {

struct MainframeListingFormats {
    static const ListFormat mvsListing;     // 15
    static const ListFormat stratusListing; // 17
    static const ListFormat vmsListing;     // 18
    static const ListFormat irmxListing;    // 19
    static const ListFormat tandemListing;  // 20
};

} // namespace qarvo
