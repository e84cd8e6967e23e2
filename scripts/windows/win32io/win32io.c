#include "iconv.h"
#include "localcharset.h"
#include "win32io.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#define UTF16LE_CP 1200u

struct converter {
    unsigned codepage;
};

static int name_is(const char* a, const char* b) { return _stricmp(a, b) == 0; }

static unsigned codepage_of(const char* name)
{
    if (name_is(name, "UTF-16LE"))
        return UTF16LE_CP;
    if (name_is(name, "UTF-8"))
        return CP_UTF8;
    if (name_is(name, "ASCII"))
        return 20127;
    if (name_is(name, "MacRoman"))
        return 10000;
    if (_strnicmp(name, "CP", 2) == 0 && name[2] >= '0' && name[2] <= '9') {
        char* end = NULL;
        const unsigned long cp = strtoul(name + 2, &end, 10);
        if (*end == '\0' && cp > 0 && cp < 65536)
            return (unsigned)cp;
    }
    return 0;
}

iconv_t iconv_open(const char* tocode, const char* fromcode)
{
    const unsigned cp = codepage_of(fromcode);
    if (!name_is(tocode, "UTF-8") || cp == 0 || (cp != UTF16LE_CP && !IsValidCodePage(cp))) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    struct converter* c = (struct converter*)malloc(sizeof *c);
    if (!c) {
        errno = ENOMEM;
        return (iconv_t)-1;
    }
    c->codepage = cp;
    return c;
}

int iconv_close(iconv_t cd)
{
    free(cd);
    return 0;
}

/* Converts the whole input in one go (the callers hand complete strings);
   a sequence that does not decode is refused, as iconv does, with EILSEQ. */
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft)
{
    const struct converter* c = (const struct converter*)cd;
    if (!inbuf || !*inbuf || *inbytesleft == 0)
        return 0;
    if (*inbytesleft > 0x3fffffff) {
        errno = E2BIG;
        return (size_t)-1;
    }
    const int inlen = (int)*inbytesleft;
    wchar_t* wide = NULL;
    int wlen;
    if (c->codepage == UTF16LE_CP) {
        if (inlen % 2) {
            errno = EINVAL;
            return (size_t)-1;
        }
        wlen = inlen / 2;
        wide = (wchar_t*)malloc((size_t)wlen * sizeof(wchar_t));
        if (!wide) {
            errno = ENOMEM;
            return (size_t)-1;
        }
        memcpy(wide, *inbuf, (size_t)inlen);
    } else {
        if (c->codepage == 20127) {  /* Windows folds high bytes into ASCII instead of refusing them */
            for (int i = 0; i < inlen; ++i)
                if ((unsigned char)(*inbuf)[i] >= 0x80) {
                    errno = EILSEQ;
                    return (size_t)-1;
                }
        }
        wlen = MultiByteToWideChar(c->codepage, MB_ERR_INVALID_CHARS, *inbuf, inlen, NULL, 0);
        if (wlen <= 0) {
            errno = EILSEQ;
            return (size_t)-1;
        }
        wide = (wchar_t*)malloc((size_t)wlen * sizeof(wchar_t));
        if (!wide) {
            errno = ENOMEM;
            return (size_t)-1;
        }
        MultiByteToWideChar(c->codepage, MB_ERR_INVALID_CHARS, *inbuf, inlen, wide, wlen);
    }
    const int need = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, wlen, NULL, 0, NULL, NULL);
    if (need <= 0) {
        free(wide);
        errno = EILSEQ;
        return (size_t)-1;
    }
    if ((size_t)need > *outbytesleft) {
        free(wide);
        errno = E2BIG;
        return (size_t)-1;
    }
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, wlen, *outbuf, need, NULL, NULL);
    free(wide);
    *inbuf += inlen;
    *inbytesleft = 0;
    *outbuf += need;
    *outbytesleft -= (size_t)need;
    return 0;
}

const char* locale_charset(void)
{
    static char name[16];
    snprintf(name, sizeof name, "CP%u", GetACP());
    return name;
}

FILE* win32io_fopen_utf8(const char* path, const char* mode)
{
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
