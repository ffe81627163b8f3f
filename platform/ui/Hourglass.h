#pragma once

// The busy cursor of a long operation. The outermost guard sets the wait
// cursor; it is restored when the last guard ends and before any message.
class Hourglass {
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;

    // Restores the normal cursor now; the next guard sets it again.
    static void suspend();
    static bool active();

private:
    static int s_depth;
    static bool s_shown;
};
