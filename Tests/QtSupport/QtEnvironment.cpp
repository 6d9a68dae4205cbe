// One QApplication for a whole test program of the application, created before the first test
// runs, with the hop to the UI thread installed and a home folder of its own, so the process-wide
// stores and defaults never touch the user's.
#include "Shell/MainThreadHop.h"
#include "TempHome.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "qarvo-tests";
        static char* argv[] = {name, nullptr};
        home_ = std::make_unique<qarvo::test::TempHome>();
        application_ = std::make_unique<QApplication>(argc, argv);
        qarvo::MainThreadHop::install(application_.get());
    }
    void TearDown() override {
        application_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<qarvo::test::TempHome> home_;
    std::unique_ptr<QApplication> application_;
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
