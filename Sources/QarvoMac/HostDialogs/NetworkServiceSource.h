#pragma once
// The dial-up and VPN services the host settings offer, and the manager dialog that creates and
// edits them. The null source lists nothing and its manager does nothing, for machines and builds
// without network services.
#include <string>
#include <vector>

class QWidget;

namespace qarvo {

class NetworkServiceSource {
public:
    enum class Category { dialup, vpn };

    virtual ~NetworkServiceSource() = default;
    // The services' display names in the system's order; empty when there are none.
    virtual std::vector<std::string> serviceNames(Category) const { return {}; }
    // Runs the manager modally over `parent`.
    virtual void showManager(Category, QWidget*) const {}

    static const NetworkServiceSource& null() {
        static const NetworkServiceSource source;
        return source;
    }
};

} // namespace qarvo
