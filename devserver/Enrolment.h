#pragma once

// Pre-enrolment files, their documents, family accounts and the classes the
// director confirms.

#include "devserver/DemoData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace devserver {
class Database;

void createEnrolmentSchema(Database& db);

// Fills the enrolment tables of the demo schools already in `db`; the demo
// family accounts take `passwordHash`.
void generateEnrolmentDemoData(Database& db, const QString& passwordHash);

// The documents a file category requires, in display order; empty for an
// unknown category.
QStringList requiredDocuments(const QString& category);
// The categories a file of that level code may take.
QStringList categoriesForLevel(const QString& levelCode);
// Every document code the server knows.
const QStringList& documentCodes();

// Small stand-ins of a photo and a scan for the demo files.
QByteArray demoPhoto();
QByteArray demoScan();

} // namespace devserver
