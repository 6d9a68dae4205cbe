/*
 * Asks GIO about file types and default applications, and starts programs through it. Mime types
 * from callers are turned into GIO content types before a lookup, and typeOf() turns the answer
 * back. defaultFor() and openWithDefaultFor() share one lookup, so the name shown and the
 * application started agree while the desktop's settings stay the same. GLib objects and strings
 * need GLib's own release functions, hence the small ownership helpers.
 */
#include "Shell/DesktopApplications.h"

// GIO is kept to this file: its headers use names that Qt defines as macros.
#include <array>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <memory>
#include <sstream>

namespace qarvo {
namespace {

// One deleter serves all three types, as each is a GObject; unique_ptr does not call it for null,
// which g_object_unref() would not accept.
struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Application = std::unique_ptr<GAppInfo, ObjectRelease>;
using File = std::unique_ptr<GFile, ObjectRelease>;
using Info = std::unique_ptr<GFileInfo, ObjectRelease>;

// Takes over a GLib string: copies it, frees the original and turns null into an empty string.
// Pass only strings the caller owns, not ones borrowed from an object.
std::string taken(gchar* text) {
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

Application defaultApplication(const std::string& mimeType) {
    gchar* contentType = g_content_type_from_mime_type(mimeType.c_str());
    if (!contentType) return nullptr;
    // FALSE also admits applications that take only paths, so openWithDefaultFor() has to ask
    // about address support itself.
    Application application(g_app_info_get_default_for_type(contentType, FALSE));
    g_free(contentType);
    return application;
}

} // namespace

std::string DesktopApplications::typeOf(const std::filesystem::path& file) {
    const File target(g_file_new_for_path(file.c_str()));
    const Info info(g_file_query_info(target.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info) return {};
    // Borrowed from `info`, which must stay alive until the type is converted.
    const char* contentType = g_file_info_get_content_type(info.get());
    return contentType ? taken(g_content_type_get_mime_type(contentType)) : std::string();
}

std::optional<std::string> DesktopApplications::defaultFor(const std::string& mimeType) {
    const Application application = defaultApplication(mimeType);
    if (!application) return std::nullopt;
    // The display name belongs to the application object, so it is copied before that is released
    // on return.
    return std::string(g_app_info_get_display_name(application.get()));
}

bool DesktopApplications::runsAsProgram(const std::string& mimeType) {
    static constexpr std::array programTypes = {
        "application/x-executable", "application/x-sharedlib",    "application/x-ms-dos-executable",
        "application/x-msi",        "application/x-java-archive", "application/x-java-jnlp-file",
        "application/x-desktop",
    };
    const std::string contentType = taken(g_content_type_from_mime_type(mimeType.c_str()));
    if (contentType.empty()) return false;
    for (const char* programType : programTypes) {
        const std::string parent = taken(g_content_type_from_mime_type(programType));
        // True for the same type as well as for a derived one, so subtypes count without being
        // listed.
        if (g_content_type_is_a(contentType.c_str(), parent.c_str())) return true;
    }
    return false;
}

std::optional<std::string> DesktopApplications::firstOfCategory(const std::string& category) {
    GList* all = g_app_info_get_all();
    std::optional<std::string> found;
    for (GList* item = all; item && !found; item = item->next) {
        auto* entry = G_IS_DESKTOP_APP_INFO(item->data) ? G_DESKTOP_APP_INFO(item->data) : nullptr;
        // Categories exist only on desktop entries, so other kinds are skipped, as are entries
        // that the desktop hides.
        if (!entry || !g_app_info_should_show(G_APP_INFO(entry))) continue;
        const char* list = g_desktop_app_info_get_categories(entry);
        std::istringstream categories(list ? list : "");
        // Whole words are compared: "Network;WebBrowser;" yields "Network" and "WebBrowser", so
        // asking for "Web" finds nothing there.
        for (std::string word; std::getline(categories, word, ';') && !found;)
            if (word == category) found = g_app_info_get_id(G_APP_INFO(entry));
    }
    // Releases the list and its references together; `found` holds its own copy of the id and
    // stays valid.
    g_list_free_full(all, g_object_unref);
    return found;
}

bool DesktopApplications::start(const std::string& desktopEntry) {
    // An unknown entry gives null, which the cast passes on to the check below.
    const Application application(G_APP_INFO(g_desktop_app_info_new(desktopEntry.c_str())));
    if (!application) return false;
    GError* error = nullptr;
    const bool started = g_app_info_launch(application.get(), nullptr, nullptr, &error);
    // Frees the error of a failed launch and does nothing when none was set.
    g_clear_error(&error);
    return started;
}

bool DesktopApplications::openWithDefaultFor(const std::string& mimeType, const std::filesystem::path& file,
                                             const std::string& address) {
    const Application application = defaultApplication(mimeType);
    if (!application) return false;
    GError* error = nullptr;
    bool started = false;
    // Unless both conditions hold, the file's path is used and the address is ignored, fragment
    // included.
    if (!address.empty() && g_app_info_supports_uris(application.get())) {
        // Handed as it is: GIO would make a path of a file address, and lose its fragment.
        GList addresses{.data = const_cast<char*>(address.c_str()), .next = nullptr, .prev = nullptr};
        started = g_app_info_launch_uris(application.get(), &addresses, nullptr, &error);
    } else {
        const File target(g_file_new_for_path(file.c_str()));
        // A one-element list on the stack, only read during the launch, so it must not be freed
        // with the GList functions.
        GList files{.data = target.get(), .next = nullptr, .prev = nullptr};
        started = g_app_info_launch(application.get(), &files, nullptr, &error);
    }
    g_clear_error(&error);
    return started;
}

} // namespace qarvo
