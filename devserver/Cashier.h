#pragma once

// The cash desk's online side: enrolment fees, online payments, Wave
// vouchers, expenses, delegations, reminders and open reports.

#include "devserver/DemoData.h"

namespace devserver {
class Database;

void createCashierSchema(Database& db);

// Fills the cash-desk tables of the demo schools already in `db`.
void generateCashierDemoData(Database& db, const DemoOptions& options);

} // namespace devserver
