/*
 * Defines showPreview with an empty body, so a call shows nothing.
 */
#include "reports/engine/reportapi.h"

void showPreview(QWidget*, const PreparedReport&, const QString&) {}
