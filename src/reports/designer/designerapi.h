#pragma once
#include "reports/engine/preparedreport.h"

class QWidget;

// The report designer, modal, on the template of this run held under
// `templateName` (see reportTemplate()): its edits are what later prints in
// the same run use. The datasets fill the field list and the preview.
void showDesigner(QWidget* parent, const QString& templateName, const ReportDataset& dataset,
                  const ReportDataset& dataset1, const ReportContext& ctx);
