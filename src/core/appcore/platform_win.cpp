// Windows services (built on Windows only).
#include "core/appcore/platform.h"

#include <QDir>
#include <string>

#include <windows.h>
// shellapi.h needs the types from windows.h
#include <shellapi.h>

namespace appcore {

namespace {

// The running copy's process id, published under `name` for a second start.
void publishProcessId(const std::wstring& name)
{
    static HANDLE mapping = nullptr;  // kept for the whole run
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), name.c_str());
    if (!mapping)
        return;
    if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
        *static_cast<volatile DWORD*>(view) = GetCurrentProcessId();
        UnmapViewOfFile(view);
    }
}

DWORD publishedProcessId(const std::wstring& name)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    if (!mapping)
        return 0;
    DWORD pid = 0;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
        pid = *static_cast<const volatile DWORD*>(view);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return pid;
}

struct WindowSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK findMainWindow(HWND w, LPARAM param)
{
    auto* s = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != s->pid || !IsWindowVisible(w) || GetWindow(w, GW_OWNER))
        return TRUE;
    s->found = w;
    return FALSE;
}

// Shows the running copy's window (or the dialog open over it) in front.
void bringForward(DWORD pid)
{
    if (!pid)
        return;
    WindowSearch s{pid, nullptr};
    EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&s));
    if (!s.found)
        return;  // still starting: its window comes up by itself
    if (IsIconic(s.found))
        ShowWindow(s.found, SW_RESTORE);
    SetForegroundWindow(GetLastActivePopup(s.found));
}

class WindowsPlatform : public Platform {
public:
    bool acquireSingleInstance(const QString& name) override
    {
        // One copy per logon session; the mutex is kept for the whole run and
        // its ownership ends with the process, however it ends.
        const std::wstring base = L"Local\\" + name.toStdWString();
        static HANDLE mutex = nullptr;
        mutex = CreateMutexW(nullptr, FALSE, base.c_str());
        if (!mutex)
            return true;  // a failed guard must not stop the program
        if (WaitForSingleObject(mutex, 0) == WAIT_TIMEOUT) {
            bringForward(publishedProcessId(base + L"-pid"));
            return false;
        }
        publishProcessId(base + L"-pid");
        return true;
    }
    QString tempFolder() override
    {
        wchar_t buf[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, buf);
        return QString::fromWCharArray(buf, int(n));
    }
    QString answerFileSeparator() override { return QStringLiteral("\\"); }
    QString installSource() override
    {
        // The system's own setup source, when it is recorded.
        wchar_t buf[MAX_PATH];
        DWORD size = sizeof(buf);
        if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", L"SourcePath",
                         RRF_RT_REG_SZ, nullptr, buf, &size) == ERROR_SUCCESS) {
            QString s = QString::fromWCharArray(buf);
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
        if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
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
        return reinterpret_cast<INT_PTR>(
                   ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                                 nullptr, nullptr, SW_SHOWNORMAL)) > 32;
    }
};

}  // namespace

Platform* createSystemPlatform() { return new WindowsPlatform; }

}  // namespace appcore
