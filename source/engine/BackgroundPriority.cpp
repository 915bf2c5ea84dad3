#include "BackgroundPriority.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <unistd.h>
#endif

void lowerCurrentThreadToBackground()
{
   #if JUCE_LINUX
    // With a thread id, the nice value is that thread's alone. Raising it
    // needs no privilege; if it fails, the thread simply runs as before.
    constexpr int backgroundNiceValue = 10;
    setpriority (PRIO_PROCESS, (id_t) gettid(), backgroundNiceValue);
   #endif
}
