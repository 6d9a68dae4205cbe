#pragma once
// The end-to-end self-test's steps, one after another through the window's own commands: a test
// folder on the server, upload, upload over existing files, download, a resumed download, rename,
// permissions, mirror both ways and the removal of the folder; each waits until the window is idle
// and its effect shows, then checks it, often through the runner's own sessions.
#include "SelfTests/SelfTestRunner.h"

#include <memory>
#include <string>

namespace qarvo {

class SelfTestScenario : public std::enable_shared_from_this<SelfTestScenario> {
public:
    static void start(std::shared_ptr<SelfTestRunner> runner);

    explicit SelfTestScenario(std::shared_ptr<SelfTestRunner> runner);

private:
    using Step = void (SelfTestScenario::*)();
    // Waits for the condition, then runs the checks and the next step.
    void then(SelfTestRunner::Condition condition, std::chrono::seconds timeout, const std::string& label,
              std::function<void()> checks, Step next);
    bool remoteHas(const std::string& name) const;
    bool sessionFolderEndsWith(const std::string& name) const;
    void setLocal(const std::filesystem::path& folder);
    void sameContent(const std::filesystem::path& a, const std::filesystem::path& b,
                     const std::string& label);
    static std::string treeList(const std::set<std::string>& paths);

    void makeFolder();
    void enterFolder();
    void upload();
    void uploadAgain();
    void download();
    void enterSubFolder();
    void resume();
    void back();
    void rename();
    void permissions();
    void mirrorUpload();
    void mirrorDownload();
    void up();
    void removeFolder();

    std::shared_ptr<SelfTestRunner> r_;
    int questions_ = 0;
};

} // namespace qarvo
