/* Loaded into murlane-render (LD_PRELOAD) by the archive tests: ends the
   program with SIGKILL at a chosen moment of a render, the way a lost node
   or the OOM killer ends it, or slows each commit down so that a scheduler
   can cancel a run half-way.

     MURLANE_TEST_KILL_AT=EVENT[:N]  the Nth time (default 1) of the event:
       first-pass   a read after an output's temporary file was made (the
                    first pass reads the input, with --target writing nothing)
       writing      a write into a temporary file (with --target: the second pass)
       rename       just before a temporary file is renamed onto its output
       renamed      just after that rename
     MURLANE_TEST_SLOW_RENAME=SECONDS  sleep before each such rename */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static int temporaryMade;
static int temporaryDescriptors[1024];
static int eventCount;

static int isTemporary (const char* path)
{
    return path != NULL && strstr (path, "/.murlane-render-") != NULL;
}

static void event (const char* name)
{
    const char* wanted = getenv ("MURLANE_TEST_KILL_AT");
    size_t length = strlen (name);

    if (wanted == NULL || strncmp (wanted, name, length) != 0 || (wanted[length] != '\0' && wanted[length] != ':'))
        return;

    int times = wanted[length] == ':' ? atoi (wanted + length + 1) : 1;

    if (__atomic_add_fetch (&eventCount, 1, __ATOMIC_SEQ_CST) == times)
        raise (SIGKILL);
}

static void noteOpened (const char* path, int descriptor)
{
    if (descriptor >= 0 && descriptor < 1024 && isTemporary (path))
    {
        __atomic_store_n (&temporaryDescriptors[descriptor], 1, __ATOMIC_SEQ_CST);
        __atomic_store_n (&temporaryMade, 1, __ATOMIC_SEQ_CST);
    }
    else if (descriptor >= 0 && descriptor < 1024)
    {
        __atomic_store_n (&temporaryDescriptors[descriptor], 0, __ATOMIC_SEQ_CST);
    }
}

#define OPEN_LIKE(name)                                                        \
    int name (const char* path, int flags, ...)                                \
    {                                                                          \
        static int (*real) (const char*, int, ...);                            \
        if (real == NULL)                                                      \
            real = (int (*) (const char*, int, ...)) dlsym (RTLD_NEXT, #name); \
        mode_t mode = 0;                                                       \
        if (flags & (O_CREAT | O_TMPFILE))                                     \
        {                                                                      \
            va_list arguments;                                                 \
            va_start (arguments, flags);                                       \
            mode = va_arg (arguments, mode_t);                                 \
            va_end (arguments);                                                \
        }                                                                      \
        int descriptor = real (path, flags, mode);                             \
        noteOpened (path, descriptor);                                         \
        return descriptor;                                                     \
    }

OPEN_LIKE (open)
OPEN_LIKE (open64)

#define PREAD_LIKE(name)                                                               \
    ssize_t name (int descriptor, void* buffer, size_t count, off_t offset)            \
    {                                                                                  \
        static ssize_t (*real) (int, void*, size_t, off_t);                            \
        if (real == NULL)                                                              \
            real = (ssize_t (*) (int, void*, size_t, off_t)) dlsym (RTLD_NEXT, #name); \
        if (__atomic_load_n (&temporaryMade, __ATOMIC_SEQ_CST))                        \
            event ("first-pass");                                                      \
        return real (descriptor, buffer, count, offset);                               \
    }

PREAD_LIKE (pread)
PREAD_LIKE (pread64)

ssize_t read (int descriptor, void* buffer, size_t count)
{
    static ssize_t (*real) (int, void*, size_t);
    if (real == NULL)
        real = (ssize_t (*) (int, void*, size_t)) dlsym (RTLD_NEXT, "read");

    if (__atomic_load_n (&temporaryMade, __ATOMIC_SEQ_CST))
        event ("first-pass");

    return real (descriptor, buffer, count);
}

ssize_t write (int descriptor, const void* buffer, size_t count)
{
    static ssize_t (*real) (int, const void*, size_t);
    if (real == NULL)
        real = (ssize_t (*) (int, const void*, size_t)) dlsym (RTLD_NEXT, "write");

    if (descriptor >= 0 && descriptor < 1024 && __atomic_load_n (&temporaryDescriptors[descriptor], __ATOMIC_SEQ_CST))
        event ("writing");

    return real (descriptor, buffer, count);
}

int rename (const char* from, const char* to)
{
    static int (*real) (const char*, const char*);
    if (real == NULL)
        real = (int (*) (const char*, const char*)) dlsym (RTLD_NEXT, "rename");

    if (! isTemporary (from))
        return real (from, to);

    const char* slow = getenv ("MURLANE_TEST_SLOW_RENAME");

    if (slow != NULL)
    {
        double seconds = atof (slow);
        struct timespec pause = { (time_t) seconds, (long) ((seconds - (time_t) seconds) * 1e9) };
        nanosleep (&pause, NULL);
    }

    event ("rename");
    int result = real (from, to);
    event ("renamed");
    return result;
}
