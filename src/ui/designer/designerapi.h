#pragma once
#include "core/reportengine/preparedreport.h"

#include <QDialog>
#include <QPointer>

// The report designer, modal, on the template of this run held under
// `templateName` (see reportTemplate()): its edits are what later prints in
// the same run use. The datasets fill the field list and the preview. The
// window is made on first use into the owner's `window` and kept there.
void showDesigner(QPointer<QDialog>& window, QWidget* owner, const QString& templateName,
                  const report::ReportDataset& dataset, const report::ReportDataset& dataset1,
                  const report::ReportContext& ctx);
