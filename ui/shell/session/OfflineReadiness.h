#pragma once

namespace brevaro::shell {

struct AppContext;

// What a machine needs to work offline the next morning, gathered right after
// an online sign-in: one synchronisation run (the school's classes, pupils,
// balances …), the navigation view and, when the role's own home is a server
// view, that view. Nothing of it waits for a screen to ask, because online the
// portal covers the window and no side bar or home is drawn to ask for them.
class OfflineReadiness {
public:
    // Uses the context's engine, cached views and session.
    explicit OfflineReadiness(AppContext& context);

    // Starts the run and the fetches without waiting for them; each failure
    // is only logged, the next online event tries again.
    void prepare();

private:
    AppContext& m_context;
};

} // namespace brevaro::shell
