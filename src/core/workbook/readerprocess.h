#pragma once
#include <QStringList>

class QProcess;

namespace workbook {

// What a reader process may take: address space (Unix) or committed memory
// (Windows), and processor time.
constexpr long long kReaderMemoryBytes = 1024LL * 1024 * 1024;
constexpr int kReaderCpuSeconds = 300;

// Starts the reader program and waits until it runs; false when it could not
// be started (child.errorString() says why). On Windows the reader runs
// inside a job object that holds it to the limits above and ends it when this
// process ends, however that ends; on Linux the system ends it when the
// starting thread ends; on other systems the reader sets its own limits.
bool startReaderProcess(QProcess& child, const QString& program, const QStringList& arguments);

}  // namespace workbook
