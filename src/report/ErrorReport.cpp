/*
 * Builds the text of a failure report and shows it in a warning box, either directly or through
 * BoxReporter. handlerLocation supplies the location part, and it ends with a space because the
 * report text adds "at line " right after it.
 */
#include "report/ErrorReport.h"

#include "report/FailureReporter.h"

namespace report {

QString handlerErrorText(const QString& description, const QString& location, int step) {
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(step) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") +
           QLatin1String(kSupportEmail);
}

void ReportHandlerError(MessageBoxes& boxes, const QString& description, const QString& location,
                        int step) {
    boxes.warning(QStringLiteral("Application Error"), handlerErrorText(description, location, step));
}

void BoxReporter::report(const QString& description, const QString& location, int step) {
    ReportHandlerError(boxes_, description, location, step);
}

QString handlerLocation(const QString& window, const QString& handler) {
    // The trailing space keeps "at line" apart from the handler name.
    return QStringLiteral("in Quenlo11/7/2013.") + window + QLatin1Char('.') + handler +
           QLatin1Char(' ');
}

}  // namespace report
