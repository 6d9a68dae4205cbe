#pragma once
// What the host and option dialogs work with: the stores they edit, the prompts they show and the
// network services they list. The application passes the shared ones; tests pass their own.
#include "HostDialogs/NetworkServiceSource.h"
#include "HostDialogs/UserPrompts.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"

namespace qarvo {

struct DialogEnvironment {
    HostStore& hostStore;
    OptionStore& optionStore;
    UserPrompts& prompts;
    const NetworkServiceSource& network;

    static DialogEnvironment standard() {
        return {HostStore::shared(), OptionStore::shared(), UserPrompts::standard(),
                NetworkServiceSource::null()};
    }
};

} // namespace qarvo
