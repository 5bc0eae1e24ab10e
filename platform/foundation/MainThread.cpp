#include "MainThread.h"

#include <sys/syscall.h>
#include <unistd.h>

bool isMainThread() {
    // On Linux the main thread's thread id is the process id, whoever asks first.
    return ::syscall(SYS_gettid) == ::getpid();
}
