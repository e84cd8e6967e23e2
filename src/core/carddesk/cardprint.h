#pragma once
#include "core/carddesk/cardform.h"
#include "core/carddesk/duplicates.h"
#include "core/common/result.h"
#include "core/reportengine/reportapi.h"
#include "core/reportrows/reportrows.h"

#include <QDateTime>
#include <QStringList>
#include <functional>

namespace carddesk {

// The rows of `scope` for the templates: a whole grade through the report
// rows build (outq), a class or a pupil read straight from the evaluation
// rows.
Result loadCardData(const reportrows::RowScope& scope, report::ReportDataset* dataset, report::ReportDataset* dataset1);

// Short name of a form in file names: "کارنامه توصیفی", "کارنامه تابستان", "فرم ب".
QString formFileWord(CardForm form);
// "CODE - FIRST LAST - FORM.pdf", the names as typed, every character a
// Windows file name cannot hold replaced by "_".
QString splitFileName(qint64 studentCode, const QString& firstName, const QString& lastName, CardForm form);

struct SplitResult {
    Result result;
    QStringList files;  // written, in order
};

// One PDF per pupil of `dataset` into `folder`, each written whole or not
// at all; with `fit` each card fitted to one page as the grade's print
// fits it. `progress` is asked before each pupil (done, total); false stops
// after the last whole file, with Result::stopped().
SplitResult writeSplitPdfs(const QString& folder, const report::ReportTemplate& t, CardForm form,
                           const report::ReportDataset& dataset, const report::ReportDataset& dataset1,
                           const report::ReportContext& ctx, bool fit = true,
                           const std::function<bool(int done, int total)>& progress = {});

// One pupil's card issued as a duplicate: the register row is added, the
// template gets the mark with its serial, and `output` prints or writes the
// card with it. The row stays only when `output` succeeds. `dataset` holds
// that pupil's rows; *row is the row written.
Result issueDuplicate(const reportrows::RowScope& scope, CardForm form, const report::ReportTemplate& t,
                      const report::ReportDataset& dataset, const Requester& requester, const QDateTime& now,
                      const std::function<Result(const report::ReportTemplate& marked)>& output, RegisterRow* row);

}  // namespace carddesk
