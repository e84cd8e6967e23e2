#pragma once
#include "core/common/result.h"

#include <QString>

// The database as the start leaves it for the main window: open and ready,
// or the reason it cannot be used (told to the user once, at the start).
struct StartedDatabase {
    QString path;
    Result state;
    bool ready() const { return state.ok(); }
};

// The start's database steps, run before any window: opens the file at
// `path` (empty: "Sarvinak.abs" in the data folder), creating and seeding it
// on a first start, and refuses a damaged one before writing to it.
StartedDatabase startDatabase(const QString& path = QString());
