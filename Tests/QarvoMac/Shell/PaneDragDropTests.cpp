// Drags between the panes: what a row carries, which drops each pane takes, and where they go.
#include "Platform/MainThread.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Shell/PaneDragDrop.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace qarvo {
namespace {

using Side = PaneDragDrop::Side;
using Operation = PaneDragDrop::Operation;

const std::vector<FileItem> rows = {
    {.name = "..", .isDirectory = true},
    {.name = "docs", .isDirectory = true},
    {.name = "notes.txt"},
    {.name = "C:", .isDirectory = true, .isDrive = true},
    {.name = "pics", .isDirectory = true},
};

std::unique_ptr<QMimeData> fromSide(const QString& side) {
    auto data = std::make_unique<QMimeData>();
    data->setData(PaneDragDrop::itemsType(), "notes.txt");
    if (!side.isEmpty()) data->setData(PaneDragDrop::sideType(), side.toUtf8());
    return data;
}

TEST(PaneDragDrop, ARowCarriesItsNameAndSideButNoFiles) {
    std::unique_ptr<QMimeData> data(PaneDragDrop::dragData(Side::local, rows, {0, 2, 3, 4, 9}));
    ASSERT_TRUE(data);
    EXPECT_EQ(QString::fromUtf8(data->data(PaneDragDrop::itemsType())), "notes.txt\npics");
    EXPECT_EQ(QString::fromUtf8(data->data(PaneDragDrop::sideType())), "local");
    EXPECT_FALSE(data->hasUrls());
    EXPECT_TRUE(PaneDragDrop::itemsType().endsWith(".items"));
    EXPECT_EQ(PaneDragDrop::dragData(Side::remote, rows, {0, 3}), nullptr);
}

TEST(PaneDragDrop, EachPaneTakesTheDropsItShould) {
    auto files = std::make_unique<QMimeData>();
    files->setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
    auto web = std::make_unique<QMimeData>();
    web->setUrls({QUrl("https://example.org/a")});
    const auto local = fromSide("local");
    const auto remote = fromSide("remote");
    const std::set<int> docsSelected = {1};
    const struct {
        const char* name;
        Side own;
        const QMimeData* data;
        PaneDragDrop::Target target;
        int moveMode;
        Operation operation;
        bool wholeTable;
    } cases[] = {
        {"local rows on the remote pane", Side::remote, local.get(), {2, true}, 1, Operation::copy, true},
        {"remote rows on the local pane", Side::local, remote.get(), {-1, false}, 1, Operation::copy, true},
        {"remote rows onto an unselected folder",
         Side::remote,
         remote.get(),
         {4, true},
         1,
         Operation::move,
         false},
        {"remote rows onto ..", Side::remote, remote.get(), {0, true}, 0, Operation::move, false},
        {"remote rows onto a selected folder",
         Side::remote,
         remote.get(),
         {1, true},
         1,
         Operation::none,
         false},
        {"remote rows with moves off", Side::remote, remote.get(), {4, true}, 2, Operation::none, false},
        {"remote rows between rows", Side::remote, remote.get(), {4, false}, 1, Operation::none, false},
        {"remote rows onto a file", Side::remote, remote.get(), {2, true}, 1, Operation::none, false},
        {"remote rows past the end", Side::remote, remote.get(), {9, true}, 1, Operation::none, false},
        {"local rows on the local pane", Side::local, local.get(), {1, true}, 1, Operation::none, false},
        {"files on the local pane", Side::local, files.get(), {1, true}, 1, Operation::generic, true},
        {"web addresses on the local pane", Side::local, web.get(), {1, true}, 1, Operation::none, true},
        {"anything foreign on the remote pane", Side::remote, web.get(), {1, true}, 1, Operation::copy, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PaneDragDrop::Verdict verdict =
            PaneDragDrop::validate(c.own, *c.data, c.target, rows, docsSelected, c.moveMode);
        EXPECT_EQ(verdict.operation, c.operation);
        if (verdict.operation != Operation::none) {
            EXPECT_EQ(verdict.wholeTable, c.wholeTable);
        }
    }
}

TEST(PaneDragDrop, AcceptedDropsGoToTheMoveHandlerOrTheOwner) {
    std::vector<std::string> moves;
    int drops = 0;
    PaneDragDrop::Handlers handlers{
        .onDrop = [&](const QMimeData&) { return ++drops == 1; },
        .moveHandler = [&](const std::string& folder) { moves.push_back(folder); }};
    EXPECT_TRUE(PaneDragDrop::accept(Side::remote, *fromSide("remote"), 0, rows, handlers));
    EXPECT_EQ(moves, std::vector<std::string>{".."});
    EXPECT_TRUE(PaneDragDrop::accept(Side::remote, *fromSide("local"), 4, rows, handlers));
    EXPECT_FALSE(PaneDragDrop::accept(Side::remote, *fromSide("remote"), 9, rows, handlers));
    EXPECT_EQ(drops, 2);
    EXPECT_FALSE(PaneDragDrop::accept(Side::local, *fromSide("remote"), 1, rows, {}));
    EXPECT_TRUE(PaneDragDrop::accept(Side::remote, *fromSide("remote"), 1, rows, {}));
}

TEST(PaneDragDrop, APromiseDropReachesTheOwnerOnALaterTurn) {
    test::UIThreadHop hop;
    std::vector<std::pair<std::string, std::filesystem::path>> received;
    PaneDragDrop::promiseDrop({rows[2]}, "/home/me/Downloads",
                              [&](const std::vector<FileItem>& items, const std::filesystem::path& folder) {
                                  for (const FileItem& item : items)
                                      received.emplace_back(item.name, folder);
                              });
    PaneDragDrop::promiseDrop({rows[2]}, "/tmp", {});
    EXPECT_TRUE(received.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (std::vector<std::pair<std::string, std::filesystem::path>>{
                            {"notes.txt", "/home/me/Downloads"}}));
}

} // namespace
} // namespace qarvo
