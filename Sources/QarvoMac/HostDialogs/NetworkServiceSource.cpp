/*
 * Forwards to the system's network services and the manager dialog, reducing each service to its
 * name and keeping the order in which the services are returned.
 */
#include "HostDialogs/NetworkServiceSource.h"

#include "NetworkDialogs/NetworkManagerDialog.h"

namespace qarvo {

std::vector<std::string> NetworkServiceSource::serviceNames(Category category) const {
    std::vector<std::string> names;
    for (const NetworkConnection::Service& service : NetworkConnection::services(category))
        names.push_back(service.name);
    return names;
}

void NetworkServiceSource::showManager(Category category, QWidget* parent, const AppSeams& seams) const {
    showNetworkManager(category, parent, seams);
}

} // namespace qarvo
