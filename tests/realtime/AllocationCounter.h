#pragma once

// Counts every allocation and release the calling thread makes between
// start() and stop(), whatever allocates: new, malloc or a library.
namespace allocationCounter
{
    void start() noexcept;
    long stop() noexcept; // the number counted since start()
}
