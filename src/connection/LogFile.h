#pragma once

#include <utility>

// The open log file as the system knows it: a POSIX file descriptor that is
// closed when its owner lets go of it. Move-only; -1 means no file.
class LogFile
{
public:
    LogFile() = default;
    explicit LogFile(int descriptor) noexcept : fd(descriptor) {}
    ~LogFile() { reset(); }
    LogFile(LogFile &&other) noexcept : fd(std::exchange(other.fd, -1)) {}
    LogFile &operator=(LogFile &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    bool isOpen() const noexcept { return fd >= 0; }
    int descriptor() const noexcept { return fd; }

    // Closes the file, if one is open.
    void reset() noexcept;

private:
    int fd = -1;
};
