#pragma once

// The direction's dashboards: the tables they read beyond the core ones, the
// demo rows in them, and the three computed views with today's instructions.

#include "devserver/DemoData.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

namespace devserver {

class Database;

// Creates the dashboards' tables when missing (new and existing data dirs).
void createDashboardSchema(Database& db);
// Fills them for the demo schools, after the core demo data. Draws from a
// generator of its own so the core demo stays as it was.
void generateDashboardDemo(Database& db, const DemoOptions& options);

// Whether a role is offered the direction's dashboards by the menu.
bool seesDirectionDashboards(const QString& role);

// Each computed from the school's tables on `today`.
QJsonObject pilotageView(Database& db, qint64 schoolId, const QDate& today);
QJsonObject strategiqueView(Database& db, qint64 schoolId, const QDate& today);
QJsonObject pedagogieView(Database& db, qint64 schoolId, const QDate& today);
// The caller's open instructions of `today`, at most `limit`.
QJsonObject todayItems(Database& db, qint64 userId, const QDate& today, int limit);

} // namespace devserver
