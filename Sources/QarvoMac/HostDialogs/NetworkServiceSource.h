#pragma once
// The dial-up and VPN services the host settings offer, and the manager dialog that creates and
// edits them. By default the system's services; tests list their own.
#include "Network/NetworkConnection.h"

#include <string>
#include <vector>

class QWidget;

namespace qarvo {

class NetworkServiceSource {
public:
    using Category = NetworkConnection::Category;

    virtual ~NetworkServiceSource() = default;
    // The services' display names in the system's order; empty when there are none.
    virtual std::vector<std::string> serviceNames(Category category) const;
    // Runs the manager modally over `parent`. The manager dialog is not part of this program yet,
    // so the system's own network settings are where services are made meanwhile.
    virtual void showManager(Category, QWidget*) const {}

    static const NetworkServiceSource& system() {
        static const NetworkServiceSource source;
        return source;
    }
};

} // namespace qarvo
