#pragma once
// The shape of the keyring's password items: found by service and account alone, whoever wrote
// them, so the schema's name only labels the items it stores.
#include <libsecret/secret.h>

namespace qarvo {

inline SecretSchema keyringSchema(const char* name) {
    return {
        name,
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
}

} // namespace qarvo
