#pragma once

// The host's own connection to the X server, which the framework opened for it.
class HostDisplay
{
public:
    // Sends the host's requests still buffered and waits until the X server has handled them,
    // as a GTK host's requests go out as soon as its handler returns. The framework leaves them
    // in the X library's buffer until a later call of its own sends them.
    static void sync();
};
