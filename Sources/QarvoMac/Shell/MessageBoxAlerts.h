#pragma once
// Alerts shown as QMessageBox dialogs, run modally.
#include "Shell/Alerts.h"

namespace qarvo {

class MessageBoxAlerts : public Alerts {
public:
    int show(const Request& request) override;
};

} // namespace qarvo
