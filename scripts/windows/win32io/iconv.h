/* A small iconv for Windows over the system's code-page functions: converts
   from a Windows code page (or UTF-16LE) to UTF-8, which is all FreeXL asks. */
#ifndef WIN32IO_ICONV_H
#define WIN32IO_ICONV_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef void* iconv_t;
iconv_t iconv_open(const char* tocode, const char* fromcode);
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft);
int iconv_close(iconv_t cd);
#ifdef __cplusplus
}
#endif
#endif
