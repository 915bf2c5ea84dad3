#pragma once

// Makes the calling thread yield to the rest of the program for as long as it
// runs. On Linux the framework's thread priorities change nothing, so this is
// the thread's own nice value there.
void lowerCurrentThreadToBackground();
