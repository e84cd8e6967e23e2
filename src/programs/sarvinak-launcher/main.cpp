// The sarvinak.exe that users start on Windows. Qt 6 needs Windows 10, and on
// an older Windows the system's loader stops the Qt program with its own words
// about a missing function. This program uses nothing newer than Windows XP:
// there it answers in Persian, elsewhere it starts the Qt program beside it
// (sarvinak-app.exe) with the same arguments and ends with its exit status.
#include <windows.h>

#include <string>

namespace {

const wchar_t kTitle[] = L"سروینک";

// RtlGetVersion tells the real version; GetVersionEx tells only what the
// program's manifest declares it knows.
OSVERSIONINFOW windowsVersion()
{
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    using GetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"))
        if (auto get = reinterpret_cast<GetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))))
            get(&v);
    return v;
}

const wchar_t* windowsName(const OSVERSIONINFOW& v)
{
    if (v.dwMajorVersion == 6 && v.dwMinorVersion == 3)
        return L"ویندوز ۸٫۱";
    if (v.dwMajorVersion == 6 && v.dwMinorVersion == 2)
        return L"ویندوز ۸";
    if (v.dwMajorVersion == 6 && v.dwMinorVersion == 1)
        return L"ویندوز ۷";
    if (v.dwMajorVersion == 6 && v.dwMinorVersion == 0)
        return L"ویندوز ویستا";
    return L"ویندوزی قدیمی‌تر";
}

void say(const std::wstring& text)
{
    MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONSTOP | MB_RTLREADING | MB_RIGHT);
}

// The arguments after the program's own name, as typed (quotes kept).
const wchar_t* afterProgramName(const wchar_t* line)
{
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    return line;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const OSVERSIONINFOW v = windowsVersion();
    if (v.dwMajorVersion < 10) {
        std::wstring text =
            L"سروینک به ویندوز ۱۰ یا تازه‌تر (۶۴ بیتی) نیاز دارد و روی %1 اجرا نمی‌شود.\n\nبرنامه را روی رایانه‌ای با ویندوز ۱۰ یا ۱۱ به کار ببرید.";
        text.replace(text.find(L"%1"), 2, windowsName(v));
        say(text);
        return 1;
    }

    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.replace(path.find_last_of(L'\\') + 1, std::wstring::npos, L"sarvinak-app.exe");
    std::wstring command = L"\"" + path + L"\"" + afterProgramName(GetCommandLineW());

    // Only how the window should open is handed on (a shortcut's "minimised").
    STARTUPINFOW mine{};
    GetStartupInfoW(&mine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = mine.dwFlags & STARTF_USESHOWWINDOW;
    startup.wShowWindow = mine.wShowWindow;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        say(L"پرونده «sarvinak-app.exe» کنار این برنامه نیست یا باز نشد؛ سروینک را دوباره نصب کنید.");
        return 1;
    }
    CloseHandle(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    return static_cast<int>(status);
}
