#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <thread>

// Limits the test process's address space to what it uses now plus a little room, so that
// small allocations still succeed while a new thread's stack (megabytes) cannot be mapped:
// the way a crowded host runs out of threads. Restores the limit when it goes.
class ScopedAddressSpaceLimit
{
public:
    explicit ScopedAddressSpaceLimit(std::size_t roomBytes)
    {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        (void)roomBytes; // a sanitizer's shadow memory cannot live under a limit
#else
        const auto used = currentVirtualBytes();
        if (used == 0 || getrlimit(RLIMIT_AS, &original) != 0)
            return;
        rlimit limited = original;
        limited.rlim_cur = static_cast<rlim_t>(used + roomBytes);
        if (original.rlim_cur != RLIM_INFINITY && original.rlim_cur < limited.rlim_cur)
            return;
        active = setrlimit(RLIMIT_AS, &limited) == 0;
#endif
    }

    ~ScopedAddressSpaceLimit()
    {
        if (active)
            setrlimit(RLIMIT_AS, &original);
    }

    ScopedAddressSpaceLimit(const ScopedAddressSpaceLimit&) = delete;
    ScopedAddressSpaceLimit& operator=(const ScopedAddressSpaceLimit&) = delete;

    bool isActive() const { return active; }

    // True when a thread can still start, for example on a stack the C library cached from
    // a thread that ended earlier in this process: then the limit shows nothing.
    static bool threadCanStart()
    {
        try
        {
            std::thread([] {}).join();
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

private:
    static std::size_t currentVirtualBytes()
    {
        std::ifstream status("/proc/self/status");
        std::string key;
        std::size_t kilobytes = 0;
        while (status >> key)
            if (key == "VmSize:" && status >> kilobytes)
                return kilobytes * 1024;
        return 0;
    }

    rlimit original {};
    bool active = false;
};
