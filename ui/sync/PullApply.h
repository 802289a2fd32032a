#pragma once

#include "host/api/LocalDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

namespace brevaro::store {
class DbService;
}

namespace brevaro::sync {

struct PullOutcome {
    enum class Kind { Applied, Revoked, Failed };
    Kind kind = Kind::Applied;
    QString error; // Failed: the message of the run's failure
};

// The statements a pull answer turns into, section by section in the order
// they are applied. Building it touches no database.
struct PullPlan {
    struct Step {
        QString key;
        QList<host::SqlStatement> statements;
        QString logLine;       // "[PULL]" line of the section, empty when it has none
        qsizetype skipped = 0; // items left out as unusable
        bool notAList = false;
    };
    PullOutcome::Kind kind = PullOutcome::Kind::Applied;
    QString error;
    bool dataIgnored = false;
    std::vector<Step> steps;
};

PullPlan planPullAnswer(const QByteArray& body);
// Runs the plan's steps in order, in transactions of at most 5,000 statements.
PullOutcome applyPullPlan(const store::DbService& db, const PullPlan& plan);

// Parses a pull answer and writes it into the local tables. Runs on any
// thread (it only uses the database service), so the engine calls it on a
// worker thread and the window keeps painting while thousands of rows land.
//
// Sections are applied in the fixed parent-before-child order, in short
// transactions; what was applied before a failure stays applied, and the
// next pull converges since every row is an upsert. Items that lack a required field or
// carry an unusable type are left out with a warning instead of sinking the
// whole answer; a section that is not a list is skipped the same way.
PullOutcome applyPullAnswer(const store::DbService& db, const QByteArray& body);

} // namespace brevaro::sync
