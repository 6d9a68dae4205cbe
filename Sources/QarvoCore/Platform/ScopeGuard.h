#pragma once
// Runs a clean-up step when the scope ends, however it ends, unless dismissed first.
#include <type_traits>
#include <utility>

namespace qarvo {

template <typename Step> class ScopeGuard {
public:
    explicit ScopeGuard(Step step) : step_(std::move(step)) {}
    ~ScopeGuard() {
        if (active_) step_();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    // The work succeeded and needs no undoing.
    void dismiss() { active_ = false; }

private:
    static_assert(std::is_nothrow_invocable_v<Step>, "a clean-up step must not throw");
    Step step_;
    bool active_ = true;
};

} // namespace qarvo
