/*
 * Declares one C-linkage function, locale_charset, returning a constant C string.
 */
#ifndef WIN32IO_LOCALCHARSET_H
#define WIN32IO_LOCALCHARSET_H
#ifdef __cplusplus
extern "C" {
#endif
const char* locale_charset(void);
#ifdef __cplusplus
}
#endif
#endif
