#pragma once
// What the host and option dialogs work with: the stores they edit, the application's seams for
// alerts, file panels and opening addresses, and the network services they list. The application
// passes the shared ones; tests pass their own.
#include "HostDialogs/NetworkServiceSource.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "Shell/AppSeams.h"

namespace qarvo {

struct DialogEnvironment {
    HostStore& hostStore;
    OptionStore& optionStore;
    AppSeams seams;
    const NetworkServiceSource& network;

    static DialogEnvironment standard() {
        return {HostStore::shared(), OptionStore::shared(), AppSeams::production(),
                NetworkServiceSource::system()};
    }
};

} // namespace qarvo
