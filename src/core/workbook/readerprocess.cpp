#include "core/workbook/readerprocess.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace workbook {

namespace {

constexpr int kStartMs = 10000;

#ifdef Q_OS_WIN
// One job for every reader, open until this process ends: the system closes
// it then and ends any reader still in it.
HANDLE readerJob()
{
    static const HANDLE job = [] {
        HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (!j)
            return j;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // A crash ends the reader at once instead of waiting on the error report window.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_PROCESS_TIME |
                                                  JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                                  JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = kReaderCpuSeconds * 10000000LL;
        limits.ProcessMemoryLimit = SIZE_T(kReaderMemoryBytes);
        if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
            CloseHandle(j);
            return HANDLE(nullptr);
        }
        return j;
    }();
    return job;
}
#endif

}  // namespace

bool startReaderProcess(QProcess& child, const QString& program, const QStringList& arguments)
{
#ifdef Q_OS_WIN
    // Started suspended and put in the job before it runs any of its code.
    PROCESS_INFORMATION* info = nullptr;
    child.setCreateProcessArgumentsModifier([&info](QProcess::CreateProcessArguments* a) {
        a->flags |= CREATE_SUSPENDED;
        info = a->processInformation;
    });
    child.start(program, arguments, QIODevice::ReadOnly);
    if (!child.waitForStarted(kStartMs) || !info)
        return false;
    // Without a job (a system that refuses it) the reader still runs in a
    // process of its own; only the caps are missing.
    if (const HANDLE job = readerJob())
        AssignProcessToJobObject(job, info->hProcess);
    ResumeThread(info->hThread);
    return true;
#else
#ifdef Q_OS_LINUX
    // The reader ends with the thread that started it, whatever ends that
    // (kill -9 included): the system sends it SIGKILL. That thread waits for
    // the reader, so it never ends first on its own. Between fork and exec
    // only async-signal-safe calls.
    const pid_t parent = getpid();
    child.setChildProcessModifier([parent] {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(127);  // the parent is already gone
    });
#endif
    child.start(program, arguments, QIODevice::ReadOnly);
    return child.waitForStarted(kStartMs);
#endif
}

}  // namespace workbook
