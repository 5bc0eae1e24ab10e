#pragma once

// True on the process's main thread, the one that runs RunLoop::main().
bool isMainThread();
