/*
 * Passes a cancel from one thread to the login running on another through login_ and cancelled_,
 * both guarded by lock_.
 */
#include "SSH/SSHLoginCancel.h"

#include "SSH/SSHProcess.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"

#include <utility>

namespace qarvo {

std::shared_ptr<SSHMaster> SSHLoginCancel::run(const Login& login) {
    const SSHMaster::LoginWatch watch = [this](const std::shared_ptr<SSHProcess>& process) {
        std::lock_guard guard(lock_);
        login_ = process;
        // The null sent once ssh has ended leaves the flag set, so finish still sees it after the
        // login throws.
        if (process) cancelled_ = false;
    };
    try {
        auto master = login(watch);
        // A cancel too late to fail the login is dropped here.
        finish();
        return master;
    } catch (const FTPError&) {
        if (finish()) throw FTPError(SessionMessages::connectionCancelled.text(), FTPError::Kind::cancelled);
        throw;
    }
}

// Forgets the login's ssh; tells whether a cancel stopped it.
bool SSHLoginCancel::finish() {
    std::lock_guard guard(lock_);
    login_.reset();
    return std::exchange(cancelled_, false);
}

void SSHLoginCancel::cancel() noexcept {
    std::shared_ptr<SSHProcess> login;
    {
        std::lock_guard guard(lock_);
        login = login_;
        if (login) cancelled_ = true;
    }
    // The local copy keeps the process alive after lock_ is released.
    if (login) login->terminate();
}

} // namespace qarvo
