/*
 * The test game loader: every call the launcher makes is appended as one
 * line to the file named by the environment variable KAVEX_TEST_LOADER_LOG,
 * so tests can check what was called, in which order and with what.
 *
 *   create <window> <version> [<reserved1>|<reserved2>|<reserved3>]
 *   setup <name>=<value>
 *   update <elapsed>
 *   render
 *   message <message> <wParam> <lParam>
 *   delete
 *
 * KAVEX_TEST_LOADER_CREATE gives _KavexCreate's result (default 1);
 * KAVEX_TEST_LOADER_BLANK_UPDATES makes that many updates return 0 before the
 * first frame (default 0); KAVEX_TEST_LOADER_LOGICAL=1 answers
 * KAVEX_MSG_DEVICESCALE, taking logical pixels (default: it does not). The build makes variants of this file without
 * _KavexProgress (TEST_LOADER_NO_PROGRESS) and without _KavexRender
 * (TEST_LOADER_NO_RENDER).
 */
#include <stdio.h>
#include <stdlib.h>

#include "kavex/loader.h"

static long gUpdates = 0;

/* UTF-16 to UTF-8, enough for the texts tests pass. */
static void WriteText(FILE* file, const char16_t* text) {
    if (text == NULL) {
        fputs("(null)", file);
        return;
    }
    for (; *text != 0; ++text) {
        uint32_t unit = *text;
        if (unit >= 0xD800 && unit < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        }
        if (unit < 0x80) {
            fputc((int)unit, file);
        } else if (unit < 0x800) {
            fputc((int)(0xC0 | (unit >> 6)), file);
            fputc((int)(0x80 | (unit & 0x3F)), file);
        } else if (unit < 0x10000) {
            fputc((int)(0xE0 | (unit >> 12)), file);
            fputc((int)(0x80 | ((unit >> 6) & 0x3F)), file);
            fputc((int)(0x80 | (unit & 0x3F)), file);
        } else {
            fputc((int)(0xF0 | (unit >> 18)), file);
            fputc((int)(0x80 | ((unit >> 12) & 0x3F)), file);
            fputc((int)(0x80 | ((unit >> 6) & 0x3F)), file);
            fputc((int)(0x80 | (unit & 0x3F)), file);
        }
    }
}

/* Opens the log for appending; null when no log is wanted. */
static FILE* OpenLog(void) {
    const char* path = getenv("KAVEX_TEST_LOADER_LOG");
    return path != NULL && path[0] != 0 ? fopen(path, "a") : NULL;
}

static long Setting(const char* name, long fallback) {
    const char* text = getenv(name);
    return text != NULL && text[0] != 0 ? strtol(text, NULL, 10) : fallback;
}

KAVEX_LOADER_EXPORT int32_t _KavexCreate(KavexWindow window, const char16_t* reserved1, const char16_t* reserved2,
                                         const char16_t* reserved3, int32_t version) {
    gUpdates = 0;
    FILE* log = OpenLog();
    if (log != NULL) {
        fprintf(log, "create %llu %d [", (unsigned long long)window, (int)version);
        WriteText(log, reserved1);
        fputc('|', log);
        WriteText(log, reserved2);
        fputc('|', log);
        WriteText(log, reserved3);
        fputs("]\n", log);
        fclose(log);
    }
    return (int32_t)Setting("KAVEX_TEST_LOADER_CREATE", 1);
}

KAVEX_LOADER_EXPORT void _KavexSetup(const char16_t* name, const char16_t* value) {
    FILE* log = OpenLog();
    if (log == NULL) return;
    fputs("setup ", log);
    WriteText(log, name);
    fputc('=', log);
    WriteText(log, value);
    fputc('\n', log);
    fclose(log);
}

KAVEX_LOADER_EXPORT int32_t _KavexUpdate(KavexWindow window, uint32_t elapsedMs) {
    (void)window;
    FILE* log = OpenLog();
    if (log != NULL) {
        fprintf(log, "update %u\n", (unsigned)elapsedMs);
        fclose(log);
    }
    return ++gUpdates > Setting("KAVEX_TEST_LOADER_BLANK_UPDATES", 0);
}

#ifndef TEST_LOADER_NO_RENDER
KAVEX_LOADER_EXPORT void _KavexRender(KavexWindow window) {
    (void)window;
    FILE* log = OpenLog();
    if (log == NULL) return;
    fputs("render\n", log);
    fclose(log);
}
#endif

KAVEX_LOADER_EXPORT intptr_t _KavexMessage(KavexWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    (void)window;
    FILE* log = OpenLog();
    if (log != NULL) {
        fprintf(log, "message %u %llu %lld\n", (unsigned)message, (unsigned long long)wParam, (long long)lParam);
        fclose(log);
    }
    if (message == KAVEX_MSG_DEVICESCALE) return Setting("KAVEX_TEST_LOADER_LOGICAL", 0) != 0;
    return message == KAVEX_MSG_KEYDOWN;
}

KAVEX_LOADER_EXPORT void _KavexDelete(KavexWindow window) {
    (void)window;
    FILE* log = OpenLog();
    if (log == NULL) return;
    fputs("delete\n", log);
    fclose(log);
}

#ifndef TEST_LOADER_NO_PROGRESS
KAVEX_LOADER_EXPORT void _KavexProgress(void) {}
#endif
