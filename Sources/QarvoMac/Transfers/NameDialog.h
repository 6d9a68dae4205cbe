#pragma once
// The name question of "download as" and "upload as": one entry's name shown, the name it gets on
// the other side editable, and on a NonStop Guardian folder the file code of an upload.
#include <optional>
#include <string>

class QWidget;

namespace qarvo {

struct NameDialog {
    enum class Outcome { confirmed, skipped, stopped };
    struct Answer {
        Outcome outcome = Outcome::skipped;
        std::string name{};
        // Typed digits, 0 when the field holds no number; only with the file-code field.
        std::optional<int> fileCode{};
    };

    static Answer ask(QWidget* parent, const std::string& title, const std::string& shownName,
                      const std::string& proposedName, bool withFileCode);
    static int fileCode(const std::string& text);
};

} // namespace qarvo
