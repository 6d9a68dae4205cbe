/*
 * Turns a frame into text and back, for example "{{10, 20.5}, {800, 600}}"; parsing accepts extra
 * spaces between the parts but nothing before or after the braces except white space.
 */
#include "Shell/WindowFrameText.h"

#include <QRegularExpression>
#include <QString>

namespace qarvo {

std::string WindowFrameText::format(const QRectF& frame) {
    return QString("{{%1, %2}, {%3, %4}}")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .toStdString();
}

std::optional<QRectF> WindowFrameText::parse(const std::string& text) {
    static const QRegularExpression form(
        R"(^\s*\{\s*\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\s*,\s*\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\s*\}\s*$)");
    const auto match = form.match(QString::fromStdString(text));
    if (!match.hasMatch()) return std::nullopt;
    bool ok[4];
    const QRectF frame(match.captured(1).toDouble(&ok[0]), match.captured(2).toDouble(&ok[1]),
                       match.captured(3).toDouble(&ok[2]), match.captured(4).toDouble(&ok[3]));
    // The pattern lets through digit runs such as "1.2.3"; the number conversion rejects those
    // here.
    if (!(ok[0] && ok[1] && ok[2] && ok[3])) return std::nullopt;
    return frame;
}

} // namespace qarvo
