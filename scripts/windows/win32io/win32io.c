/*
 * Opens a file from a UTF-8 path by converting the path to UTF-16 for _wfopen. A first conversion
 * pass sizes the buffer. An invalid path or mode sets ENOENT.
 */
#include "win32io.h"

#include <errno.h>
#include <stdlib.h>
#include <windows.h>

FILE* win32io_fopen_utf8(const char* path, const char* mode)
{
    /* A mode longer than seven characters does not fit, so its conversion fails and the open is
       refused. */
    wchar_t wmode[8];
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, NULL, 0);
    if (n <= 0 || !MultiByteToWideChar(CP_UTF8, 0, mode, -1, wmode, 8)) {
        errno = ENOENT;
        return NULL;
    }
    wchar_t* wpath = (wchar_t*)malloc((size_t)n * sizeof(wchar_t));
    if (!wpath) {
        errno = ENOMEM;
        return NULL;
    }
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wpath, n);
    FILE* f = _wfopen(wpath, wmode);
    free(wpath);
    return f;
}
