#pragma once
// The MS-DOS style line and the other server shapes that carry a size, a date and a name in fixed
// orders, among them the Shibasoku line.
#include "Text/ListFormat.h"

namespace qarvo {

struct DOSListingFormats {
    static const ListFormat dosListing;            // 4
    static const ListFormat slashDateOwnerListing; // 7
    static const ListFormat dottedDateListing;     // 8
    static const ListFormat nameFirstListing;      // 10
    static const ListFormat sizeFirstListing;      // 11
    static const ListFormat compactTimeListing;    // 13
    static const ListFormat weekdayDateListing;    // 14
    static const ListFormat shibasokuListing;      // 16
};

} // namespace qarvo
