// Pictures of the file and list command dialogs for the documentation.
#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "HostDialogs/PermissionBoxes.h"
#include "Platform/FormatSize.h"
#include "QarvoMac/WindowPictures.h"
#include "Settings/AppLanguage.h"

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using namespace qarvo;

namespace {

// Builds command dialogs by name, fills them with sample texts and saves two PNG pictures, one of
// the file commands and one of the list commands. dialog() makes each controller and the test
// holds them all in locals, so their windows still exist when the frames are put side by side.
// save() turns QARVO_DOC_PICTURES into a path without checking it, so the test has to skip first
// when the variable is missing.
std::unique_ptr<RCDialogController> dialog(const std::string& name,
                                           const std::vector<std::pair<std::string, std::string>>& texts) {
    auto controller = std::make_unique<RCDialogController>(name);
    for (const auto& [id, text] : texts)
        controller->view()->setText(id, text);
    return controller;
}

bool save(const QImage& picture, const std::string& name) {
    // The suffix keeps the two languages apart: "file-commands" becomes "file-commands-ja.png" in
    // Japanese and "file-commands-en.png" otherwise, so the second run does not overwrite the
    // first.
    const auto path = std::filesystem::path(std::getenv("QARVO_DOC_PICTURES")) /
                      (name + (AppLanguage::isJapanese() ? "-ja.png" : "-en.png"));
    return picture.save(QString::fromStdString(path.string()));
}

} // namespace

// Writes the pictures into the folder QARVO_DOC_PICTURES names; run once per language.
TEST(FileCommandPictures, RenderFileAndListCommandDialogs) {
    if (!std::getenv("QARVO_DOC_PICTURES")) GTEST_SKIP() << "QARVO_DOC_PICTURES is not set";
    const std::string name = L("報告書 2026 年 12 月.pdf", "report December 2026.pdf");
    const auto remove = dialog("delete_dlg", {{"DELETE_TEXT", name}});
    const auto rename = dialog("rename_dlg", {{"RENAME_TEXT", name}, {"RENAME_NEW", "report final.pdf"}});
    const auto folder = dialog("mkdir_dlg", {{"INP_INPSTR", L("写真 2026", "photos 2026")}});
    const auto permissions = dialog("chmod_dlg", {});
    // 0754 is octal: rwx for the owner, r-x for the group and r-- for the others, so each of the
    // three shows a different set of checked boxes.
    PermissionBoxes::show(0754, *permissions->view());
    const auto size = dialog("filesize_dlg", {{"FSIZE_TITLE", RCResource::shared().string("IDS_MSGJPN077")},
                                              {"FSIZE_SIZE", formatSize(1234567890)}});
    const auto filter = dialog("filter_dlg", {{"FILTER_STR", "*.txt;*.md"}});
    const auto find = dialog("find_dlg", {{"INP_INPSTR", "^report.*\\.pdf$"}});
    find->view()->setCheck("INP_ANONYMOUS", true);
    ASSERT_TRUE(save(test::sideBySide({test::framed(remove->window()), test::framed(rename->window()),
                                       test::framed(folder->window()), test::framed(permissions->window())}),
                     "file-commands"));
    ASSERT_TRUE(save(test::sideBySide({test::framed(size->window()), test::framed(filter->window()),
                                       test::framed(find->window())}),
                     "list-commands"));
}
