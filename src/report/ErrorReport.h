#pragma once

#include "report/MessageBoxes.h"

#include <QString>

namespace report {

inline constexpr const char* kSupportEmail = "support@tolvane.com";

// The text of one failure report: description, CR LF, location, "at line ",
// step, two CRs and the support line.
QString handlerErrorText(const QString& description, const QString& location, int step);

// Shows the report titled "Application Error" and returns once it is closed.
void ReportHandlerError(MessageBoxes& boxes, const QString& description, const QString& location,
                        int step);

// Location text of a guarded handler: "in Quenlo11/7/2013.Form1.PushButton3_Click ".
QString handlerLocation(const QString& window, const QString& handler);

}  // namespace report
