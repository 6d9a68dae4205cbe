#include "HostDialogs/NetworkServiceSource.h"

namespace qarvo {

std::vector<std::string> NetworkServiceSource::serviceNames(Category category) const {
    std::vector<std::string> names;
    for (const NetworkConnection::Service& service : NetworkConnection::services(category))
        names.push_back(service.name);
    return names;
}

} // namespace qarvo
