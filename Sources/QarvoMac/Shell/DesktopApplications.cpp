#include "Shell/DesktopApplications.h"

// GIO is kept to this file: its headers use names that Qt defines as macros.
#include <gio/gio.h>
#include <memory>

namespace qarvo {
namespace {

struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Application = std::unique_ptr<GAppInfo, ObjectRelease>;
using File = std::unique_ptr<GFile, ObjectRelease>;

Application defaultApplication(const std::string& mimeType) {
    gchar* contentType = g_content_type_from_mime_type(mimeType.c_str());
    if (!contentType) return nullptr;
    Application application(g_app_info_get_default_for_type(contentType, FALSE));
    g_free(contentType);
    return application;
}

} // namespace

bool DesktopApplications::hasDefaultFor(const std::string& mimeType) {
    return defaultApplication(mimeType) != nullptr;
}

bool DesktopApplications::openWithDefaultFor(const std::string& mimeType, const std::filesystem::path& file) {
    const Application application = defaultApplication(mimeType);
    if (!application) return false;
    const File target(g_file_new_for_path(file.c_str()));
    GList files{.data = target.get(), .next = nullptr, .prev = nullptr};
    GError* error = nullptr;
    const bool started = g_app_info_launch(application.get(), &files, nullptr, &error);
    g_clear_error(&error);
    return started;
}

} // namespace qarvo
