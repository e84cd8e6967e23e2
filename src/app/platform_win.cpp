// Windows services (built on Windows only).
#include "app/platform.h"

#include <QDir>
#include <windows.h>
#include <shellapi.h>

namespace {

// Windows services over Win32 calls.
class WindowsPlatform : public Platform {
public:
    bool acquireSingleInstance(const QString& name) override
    {
        // Kept for the whole run; ownership ends with the process.
        static HANDLE mutex = nullptr;
        // Every copy opens the same named mutex and tries to own it. The first owner never
        // releases it, so a later copy's zero-timeout wait times out.
        mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.utf16()));
        // If the mutex cannot be created, the program still starts.
        if (!mutex)
            return true;
        // An abandoned mutex, left by a copy that ended while owning it, counts as acquired.
        return WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT;
    }
    QString tempFolder() override
    {
        wchar_t buf[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, buf);
        // n is the length without the terminator; on failure it is zero and the result is empty.
        return QString::fromWCharArray(buf, int(n));
    }
    QString answerFileSeparator() override { return QStringLiteral("\\"); }
    QString installSource() override
    {
        // The system's own setup source, when it is recorded.
        wchar_t buf[MAX_PATH];
        // RegGetValueW takes the buffer size in bytes, not characters.
        DWORD size = sizeof(buf);
        if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", L"SourcePath",
                         RRF_RT_REG_SZ, nullptr, buf, &size) == ERROR_SUCCESS) {
            QString s = QString::fromWCharArray(buf);
            // Trailing backslashes are dropped because the caller appends its own "\I386".
            while (s.endsWith(QLatin1Char('\\')))
                s.chop(1);
            return s;
        }
        return QString();
    }
    bool startCommand(const QString& commandLine) override
    {
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION pi{};
        std::wstring cmd = commandLine.toStdWString();
        // CreateProcessW may write into the command line, so it gets a writable wide copy.
        if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
        // Both handles are closed at once; the child is neither waited for nor tracked.
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
    }
    void activateKeyboardLayout(const QString& layoutId) override
    {
        LoadKeyboardLayoutW(reinterpret_cast<LPCWSTR>(layoutId.utf16()), KLF_ACTIVATE);
    }
    bool openDocument(const QString& path) override
    {
        // ShellExecuteW signals success with a value above 32.
        return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open",
                                                       reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                                                       nullptr, nullptr, SW_SHOWNORMAL)) > 32;
    }
};

}  // namespace

Platform* createSystemPlatform() { return new WindowsPlatform; }
