/* Loaded into the program under test with LD_PRELOAD: every setenv() is
 * written to $PELLAMOR_SETENV_LOG as "NAME THREADS", THREADS being how many
 * threads the process had at that moment (from /proc/self/task). It observes
 * and changes nothing: the real setenv() runs after. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static int thread_count(void) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    for (struct dirent* entry; (entry = readdir(tasks));)
        if (entry->d_name[0] != '.')
            ++count;
    closedir(tasks);
    return count;
}

int setenv(const char* name, const char* value, int overwrite) {
    static int (*real_setenv)(const char*, const char*, int);
    if (!real_setenv)
        real_setenv = (int (*)(const char*, const char*, int))dlsym(RTLD_NEXT, "setenv");
    const char* log_path = getenv("PELLAMOR_SETENV_LOG");
    FILE* log = log_path ? fopen(log_path, "a") : NULL;
    if (log) {
        fprintf(log, "%s %d\n", name, thread_count());
        fclose(log);
    }
    return real_setenv(name, value, overwrite);
}
