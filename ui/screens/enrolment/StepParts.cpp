/*
 * Builds the hidden error label, changes its text and visibility together, and turns a caught
 * exception into a message.
 */
#include "ui/screens/enrolment/StepParts.h"

#include "ui/kit/Style.h"

#include <QLabel>

namespace brevaro::screens::enrolment {

QLabel* makeErrorLine() {
    QLabel* line = kit::plainLabel();
    line->setProperty("kitRole", QStringLiteral("fieldError"));
    line->setWordWrap(true);
    line->hide();
    return line;
}

void setErrorLine(QLabel* line, const QString& text) {
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

QString errorLineText(const QLabel* line) {
    // isHidden() rather than isVisible(), so a line set visible in a window not yet on screen
    // still reports its text.
    return line->isHidden() ? QString() : line->text();
}

QString failureText(const std::exception& e, const QString& fallback) {
    const QString message = QString::fromUtf8(e.what()).trimmed();
    return message.isEmpty() ? fallback : message;
}

} // namespace brevaro::screens::enrolment
