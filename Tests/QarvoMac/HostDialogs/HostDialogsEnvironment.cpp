// A private home and keyring for the whole test program: the shared stores, user defaults and the
// keyring never touch the user's own. (The application object comes from the shared Qt environment.)
#include "KeyringSession.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class HostDialogsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<qarvo::test::TempHome>();
        qarvo::test::KeyringSession::start();
    }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<qarvo::test::TempHome> home_;
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new HostDialogsEnvironment);

} // namespace
