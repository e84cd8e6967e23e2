#pragma once
#include <QString>

// The Persian name of a report field ("LastName" → «نام خانوادگی»), or the
// field's own name when it has none.
QString fieldCaption(const QString& field);
// The Persian name of a data set ("Dataset", "Dataset1").
QString datasetCaption(const QString& dataset);
// A text object's text as the designer's page shows it: each field written
// as [Dataset."LastName"] shown by its Persian name, [نام خانوادگی], and
// [ShamsiDate()] as [تاریخ امروز].
QString withFieldCaptions(const QString& text);
