/*
 * Runs a private D-Bus daemon and a keyring daemon in a temporary home, and reads back what the
 * keyring stores. The first start() launches both, waits until the secrets service has an owner on
 * the bus, and only then points this process's environment at that bus. The daemons, their address
 * and the success flag sit in one static object that all functions here share. start() has to
 * succeed before items() is called, because the search goes to whatever session bus the
 * environment names.
 */
#include "KeyringSession.h"

#include "ChildProcess.h"
#include "Settings/KeyringSchema.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace qarvo::test {
namespace {

// Members are destroyed in reverse order, so both process objects go before the directory that
// holds their socket and logs.
struct Daemons {
    TempDir home{"qarvo-keyring"};
    std::unique_ptr<ChildProcess> bus;
    std::unique_ptr<ChildProcess> keyring;
    std::string address;
    bool ok = false;
};

Daemons& daemons() {
    static Daemons d;
    return d;
}

bool nameHasOwner(const std::string& address, const std::string& name) {
    ChildProcess query({"dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus", "/",
                        "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                       {.logFile = daemons().home / "query.log"});
    // The reply is read from the log file, so the query gets up to five seconds to finish writing
    // it. The file is removed afterwards so that no later query can read an old answer.
    query.waitForExit(std::chrono::seconds(5));
    std::string out = readFile(daemons().home / "query.log");
    std::filesystem::remove(daemons().home / "query.log");
    return out.find("boolean true") != std::string::npos;
}

void startDaemons() {
    Daemons& d = daemons();
    const auto socket = d.home / "bus";
    d.address = "unix:path=" + socket.string();
    const std::map<std::string, std::string> env = {
        {"HOME", d.home.path().string()},
        {"XDG_DATA_HOME", (d.home / "data").string()},
        {"XDG_RUNTIME_DIR", (d.home / "run").string()},
        {"DBUS_SESSION_BUS_ADDRESS", d.address},
    };
    std::filesystem::create_directories(d.home / "run");
    std::filesystem::permissions(d.home / "run", std::filesystem::perms::owner_all);
    d.bus = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--address=" + d.address},
        ChildProcess::Options{.environment = env, .logFile = d.home / "bus.log"});
    // Waits up to 250 × 20 ms, about five seconds, for the socket, because the keyring daemon
    // needs a bus to connect to. Running out of tries isn't reported here; it shows up as a
    // missing owner in the loop below.
    for (int i = 0; i < 250 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    d.keyring = std::make_unique<ChildProcess>(
        std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
        ChildProcess::Options{
            .environment = env, .logFile = d.home / "keyring.log", .standardInput = "qarvo-test"});
    for (int i = 0; i < 250; ++i) {
        if (nameHasOwner(d.address, "org.freedesktop.secrets")) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", d.address.c_str(), 1);
            // Set only once the service has an owner; any other way out leaves it false.
            d.ok = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

bool KeyringSession::start() {
    static std::once_flag once;
    // A failed launch returns normally, so call_once counts it as done: it isn't tried again, and
    // each later call fails its own test with the same logs.
    std::call_once(once, startDaemons);
    if (!daemons().ok)
        ADD_FAILURE() << "cannot start a private gnome-keyring-daemon; log:\n"
                      << readFile(daemons().home / "keyring.log") << readFile(daemons().home / "bus.log");
    return daemons().ok;
}

std::string KeyringSession::busAddress() {
    return daemons().address;
}

std::map<std::string, std::string> KeyringSession::items(const std::string& service) {
    const SecretSchema schema = keyringSchema("org.qarvo.test");
    GError* error = nullptr;
    GList* found = secret_password_search_sync(
        &schema,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error, "service", service.c_str(), nullptr);
    std::map<std::string, std::string> items;
    if (error) {
        ADD_FAILURE() << "keyring search: " << error->message;
        g_error_free(error);
        return items;
    }
    for (GList* entry = found; entry; entry = entry->next) {
        auto* item = static_cast<SecretRetrievable*>(entry->data);
        GHashTable* attributes = secret_retrievable_get_attributes(item);
        const auto* account = static_cast<const char*>(g_hash_table_lookup(attributes, "account"));
        SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, nullptr);
        // The text belongs to the value, so the map copies it before the unref. An item without an
        // account goes under the empty key, and of two items with the same account the later one
        // stays.
        items[account ? account : ""] = value ? secret_value_get_text(value) : "";
        if (value) secret_value_unref(value);
        g_hash_table_unref(attributes);
    }
    // Frees the list and drops the reference held on each item.
    g_list_free_full(found, g_object_unref);
    return items;
}

void withKeyring(const std::function<void()>& body) {
    if (KeyringSession::start()) body();
}

} // namespace qarvo::test
