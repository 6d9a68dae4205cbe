// One QApplication for the whole test program, created before the first test runs; linked into
// every test program of the application as an object file, so its registration is kept. The program
// gets a home folder of its own, so the process-wide stores and defaults never touch the user's.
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
