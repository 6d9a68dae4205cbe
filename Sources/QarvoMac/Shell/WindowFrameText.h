#pragma once
// The text form of a window frame kept in the user defaults: "{{x, y}, {width, height}}".
#include <QRectF>
#include <optional>
#include <string>

namespace qarvo {

struct WindowFrameText {
    static std::string format(const QRectF& frame);
    // None when the text is not four numbers in that form.
    static std::optional<QRectF> parse(const std::string& text);
};

} // namespace qarvo
