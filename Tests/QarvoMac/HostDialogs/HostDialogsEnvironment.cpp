// One QApplication and one private home for the whole test program: the shared stores, user
// defaults and the keyring never touch the user's own.
#include "KeyringSession.h"
#include "TempHome.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

class HostDialogsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<qarvo::test::TempHome>();
        static int argc = 1;
        static char name[] = "test_QarvoMac_HostDialogs";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
        qarvo::test::KeyringSession::start();
    }
    void TearDown() override {
        application_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<qarvo::test::TempHome> home_;
    std::unique_ptr<QApplication> application_;
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new HostDialogsEnvironment);

} // namespace
