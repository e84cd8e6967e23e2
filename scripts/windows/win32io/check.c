/* Checks the Windows builds of the workbook libraries, run under Wine:
   check.exe FOLDER, where FOLDER (named in Persian) holds the students
   fixture as "نمرات کلاس سوم.xls" and ".xlsx". Prints one line per failure. */
#include "iconv.h"

#include <freexl.h>
#include <stdio.h>
#include <string.h>
#include <unzip.h>
#include <windows.h>
#include <shellapi.h>

/* Every check feeds these two counters; the exit status depends only on failures. */
static int failures = 0, passes = 0;

/* Only failures print; passes are just counted for the closing summary line. */
static void expect(int ok, const char* what)
{
    if (ok) {
        ++passes;
    } else {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

/* Converts inlen bytes of `in` from code page `from` to UTF-8; a NULL `expected` means the check
   passes only if iconv_open or iconv refuses. */
static void convert(const char* from, const char* in, size_t inlen, const char* expected, const char* what)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == (iconv_t)-1) {
        expect(expected == NULL, what);
        return;
    }
    /* One byte is held back from `left`, so the zeroed buffer always stays terminated for strcmp. */
    char out[64] = {0}, *po = out, *pi = (char*)in;
    size_t left = sizeof out - 1, inleft = inlen;
    /* A match also needs inleft to reach zero, so the whole input must be consumed, not just
       converted without error. */
    const size_t rc = iconv(cd, &pi, &inleft, &po, &left);
    iconv_close(cd);
    if (!expected)
        expect(rc == (size_t)-1, what);
    else
        expect(rc != (size_t)-1 && inleft == 0 && strcmp(out, expected) == 0, what);
}

int main(void)
{
    /* Code pages FreeXL asks for; NULL: refused. */
    convert("CP1256", "\xc3\xe1\xdd", 3, "\xd8\xa3\xd9\x84\xd9\x81", "CP1256 Arabic letters");
    convert("CP1252", "caf\xe9", 4, "caf\xc3\xa9", "CP1252 accented letter");
    convert("UTF-16LE", "\x33\x06\xb1\x06", 4, "\xd8\xb3\xda\xb1", "UTF-16LE Persian letters");
    convert("UTF-16LE", "\x00\xd8", 2, NULL, "UTF-16LE lone surrogate refused");
    convert("ASCII", "\x80", 1, NULL, "byte outside ASCII refused");
    convert("CP999999", "a", 1, NULL, "unknown code page refused");

    int argc = 0;
    /* Read in wide form so a Persian folder name survives; argv[0] is the program, so argc < 2
       means no folder was given. */
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        printf("usage: check.exe FOLDER\n");
        return 2;
    }
    char folder[1024], path[1200];
    /* The path below is built as UTF-8 bytes. */
    WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, folder, sizeof folder, NULL, NULL);

    snprintf(path, sizeof path, "%s\\\xd9\x86\xd9\x85\xd8\xb1\xd8\xa7\xd8\xaa \xda\xa9\xd9\x84\xd8\xa7\xd8\xb3 \xd8\xb3\xd9\x88\xd9\x85.xls", folder);
    /* If the open fails, h stays NULL and the cell check is skipped. */
    const void* h = NULL;
    expect(freexl_open(path, &h) == FREEXL_OK, "FreeXL opens a workbook named in Persian");
    if (h) {
        FreeXL_CellValue v;
        /* FreeXL counts rows and columns from zero; text may come back as shared-string or inline. */
        freexl_select_active_worksheet(h, 0);
        expect(freexl_get_cell_value(h, 1, 1, &v) == FREEXL_OK &&
                   (v.type == FREEXL_CELL_SST_TEXT || v.type == FREEXL_CELL_TEXT) &&
                   strcmp(v.value.text_value, "\xd8\xb9\xd9\x84\xdb\x8c\xe2\x80\x8c\xd8\xb1\xd8\xb6\xd8\xa7") == 0,
               "FreeXL reads Persian text with a zero-width non-joiner");
        freexl_close(h);
    }
    /* ".xls" becomes ".xlsx", the fixture's second form. */
    strcat(path, "x");
    unzFile z = unzOpen64(path);
    /* Passing 2 makes minizip match the entry name without regard to case. */
    expect(z != NULL && unzLocateFile(z, "xl/workbook.xml", 2) == UNZ_OK, "minizip opens an xlsx named in Persian");
    if (z)
        unzClose(z);
    printf("win32io: %d passed, %d failed\n", passes, failures);
    return failures ? 1 : 0;
}
