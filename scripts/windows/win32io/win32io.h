/* File names handed to the C libraries are UTF-8 on every system; on Windows
   they are opened through the wide-character functions, so any path works. */
#ifndef WIN32IO_H
#define WIN32IO_H
#include <stdio.h>
#ifdef __cplusplus
extern "C" {
#endif
FILE* win32io_fopen_utf8(const char* path, const char* mode);
#ifdef __cplusplus
}
#endif
#endif
