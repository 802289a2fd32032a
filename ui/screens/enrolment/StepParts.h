#pragma once

#include <QString>

class QLabel;

namespace brevaro::screens::enrolment {

// The red line above a wizard step's form; hidden while there is no error.
QLabel* makeErrorLine();
// Shows the text, or hides the line for an empty one.
void setErrorLine(QLabel* line, const QString& text);
// What the line shows, or empty while hidden.
QString errorLineText(const QLabel* line);

} // namespace brevaro::screens::enrolment
