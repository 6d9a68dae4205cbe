#pragma once
// The drag-and-drop self-test: against a real FTP server, drops from the file manager on both
// lists, drags out of the host list, the ".." entry and the path boxes are driven through the
// window's own drop rules and commands, each check a line of the result file. No mouse drag takes
// place: a drop hands the pane's rules a drag of file URLs that the test fills itself, and a drag
// out takes the data the host pane's drag controller builds and plays the file manager towards its
// promise.
#include "SelfTests/ModeRun.h"
#include "SelfTests/ResultFile.h"
#include "SelfTests/ServerValue.h"
#include "SelfTests/StepSchedule.h"
#include "Shell/PaneDragDrop.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class FileListPane;
class PaneDragController;

class DragDropSelfTest : public std::enable_shared_from_this<DragDropSelfTest> {
public:
    static bool start(ModeRun& run);

    // The numbers the result lines give drop operations: copy 1, generic 4, move 16, none 0.
    static int operationNumber(PaneDragDrop::Operation operation);

    // The sample files of a run, in a private folder of the run's own below the temporary folder.
    struct Samples {
        explicit Samples(const std::filesystem::path& privateFolder, const std::string& tag);
        std::filesystem::path root, finder, file, folder, inner, drop;
        void make() const;
    };

    DragDropSelfTest(ModeRun& run, std::filesystem::path resultPath, std::optional<ServerValue> server);

private:
    struct Drop {
        int operation = 0;
        bool taken = false;
    };

    std::vector<StepSchedule::ChainStep> steps();
    void finish();

    PaneDragController* controllerOf(const FileListPane& pane) const;
    Drop fakeDrop(const std::vector<std::filesystem::path>& files, FileListPane& pane);
    bool localDirIs(const std::filesystem::path& folder) const;
    std::vector<std::string> remoteNames() const;
    bool remoteHas(const std::string& name) const;
    bool firstIsParent(const FileListPane& pane) const;
    void untilIdle(StepSchedule::Next next);
    void picture(const std::string& suffix);

    void dropFolderOnLocal(StepSchedule::Next next);
    void dropFileOnLocal(StepSchedule::Next next);
    void connect(StepSchedule::Next next);
    void dropOnHost(StepSchedule::Next next);
    void checkUploads(StepSchedule::Next next);
    void checkParentEntries(StepSchedule::Next next);
    void busyPictureAndUp(StepSchedule::Next next);
    void pathBoxes(StepSchedule::Next next);
    void dragOutOfHost(StepSchedule::Next next);
    void waitForPromisedFiles(StepSchedule::Next next);
    void readReceivedFiles(StepSchedule::Next next);
    void cleanServer(StepSchedule::Next next);

    ModeRun& run_;
    ResultFile result_;
    std::optional<ServerValue> server_;
    std::string tag_;
    Samples samples_;
};

} // namespace qarvo
