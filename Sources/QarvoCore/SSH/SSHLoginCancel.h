#pragma once
// Lets another thread stop an ssh login while it runs: the login's ssh is watched, and a cancel
// ends it and turns the login's failure into a cancelled one.
#include "SSH/SSHMaster.h"

#include <functional>
#include <memory>
#include <mutex>

namespace qarvo {

class SSHProcess;

class SSHLoginCancel {
public:
    using Login = std::function<std::shared_ptr<SSHMaster>(const SSHMaster::LoginWatch& watch)>;

    // Runs the login; throws FTPError, of kind cancelled when a cancel stopped it.
    std::shared_ptr<SSHMaster> run(const Login& login);
    // Any thread: stops the login that runs now, if any.
    void cancel() noexcept;

private:
    bool finish();

    std::mutex lock_;
    std::shared_ptr<SSHProcess> login_;
    bool cancelled_ = false;
};

} // namespace qarvo
