#pragma once
// The seam for message boxes: every alert of the application goes through one of these, so tests
// answer them instead of a person. Production shows a QMessageBox (MessageBoxAlerts).
#include <string>
#include <vector>

class QWidget;

namespace qarvo {

class Alerts {
public:
    enum class Style { information, warning, critical };

    struct Request {
        Style style = Style::information;
        std::string message;
        std::string informativeText;
        // Button titles, the first being the default; none means one OK button.
        std::vector<std::string> buttons;
        // The window it is modal over; none before the main window exists.
        QWidget* parent = nullptr;
        // When set, the alert carries a hidden-text field (empty, with the focus) whose text is
        // written here when the alert closes.
        std::string* secureText = nullptr;
    };

    virtual ~Alerts() = default;

    // Runs the alert modally and answers the index of the button that closed it (0 for OK).
    virtual int show(const Request& request) = 0;

    // A one-button alert.
    void inform(const std::string& message, const std::string& informativeText, QWidget* parent = nullptr,
                Style style = Style::information);
};

} // namespace qarvo
