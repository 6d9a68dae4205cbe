#pragma once
// The dial-up and VPN services the host settings offer, and the manager dialog that creates and
// edits them. By default the system's services; tests list their own.
#include "Network/NetworkConnection.h"
#include "Shell/AppSeams.h"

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
    // Runs the network manager dialog modally over `parent`.
    virtual void showManager(Category category, QWidget* parent, const AppSeams& seams) const;

    static const NetworkServiceSource& system() {
        static const NetworkServiceSource source;
        return source;
    }
};

} // namespace qarvo
