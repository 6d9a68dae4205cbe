#pragma once
// The MLSD facts line and the six formats whose lines start with a type letter and permission
// letters in the manner of "ls -l".
#include "Text/ListFormat.h"

namespace qarvo {

struct UnixListingFormats {
    static const ListFormat mlsdFacts;             // 1
    static const ListFormat unixListing;           // 2
    static const ListFormat isoDateListing;        // 3
    static const ListFormat fixedColumnListing;    // 5
    static const ListFormat agilentListing;        // 6
    static const ListFormat dottedDateTimeListing; // 9
    static const ListFormat slashDateTimeListing;  // 12
};

} // namespace qarvo
