#pragma once

#include <QString>
#include <exception>

class QLabel;

namespace brevaro::screens::enrolment {

// The red line above a wizard step's form; hidden while there is no error.
QLabel* makeErrorLine();
// Shows the text, or hides the line for an empty one.
void setErrorLine(QLabel* line, const QString& text);
// What the line shows, or empty while hidden.
QString errorLineText(const QLabel* line);

// The server's message, or the fallback when the failure has none.
QString failureText(const std::exception& e, const QString& fallback);

} // namespace brevaro::screens::enrolment
