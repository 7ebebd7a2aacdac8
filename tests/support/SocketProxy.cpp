/*
 * Relays bytes between clients and a Unix socket server on one worker thread. The constructor
 * binds and listens before it starts that thread; relay() then polls the listener and both ends of
 * each link. The destructor raises the stop flag, joins the thread and only then closes the
 * listener, which relay() uses until it returns. The two atomic flags are how the owner steers the
 * thread.
 */
#include "support/SocketProxy.h"

#include <QFile>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {
const char *kSocketName = "/.s.PGSQL.5432";

bool address(const QString &path, sockaddr_un &addr)
{
    const QByteArray name = QFile::encodeName(path);
    // An equal length is refused too, which leaves room for the terminating null: with a 108-byte
    // sun_path, 107 bytes fit and 108 do not.
    if (size_t(name.size()) >= sizeof addr.sun_path)
        return false;
    addr = {};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    return true;
}
} // namespace

SocketProxy::SocketProxy(const QString &targetDir) : target(targetDir + QLatin1String(kSocketName))
{
    sockaddr_un addr;
    if (!address(folder.path() + QLatin1String(kSocketName), addr))
        return;
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(listener, 16) != 0) {
        close(listener);
        listener = -1;
        return;
    }
    // Started last, once the listener is ready. After an earlier return no thread exists, which is
    // why the destructor asks joinable().
    worker = std::thread([this] { relay(); });
}

SocketProxy::~SocketProxy()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
    if (listener >= 0)
        close(listener);
}

void SocketProxy::relay()
{
    // Pairs of (client, server) sockets.
    std::vector<std::pair<int, int>> links;
    char buffer[65536];
    while (!stopping) {
        if (frozen) {
            usleep(10000);
            continue;
        }
        // Entry 0 is the listener; link i follows at 1 + 2i for its client and 2 + 2i for its
        // server, so link 1 has entries 3 and 4.
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const auto &[client, server] : links) {
            fds.push_back({client, POLLIN, 0});
            fds.push_back({server, POLLIN, 0});
        }
        // The 10 ms limit lets the loop notice a freeze or a stop while no traffic comes.
        if (poll(fds.data(), nfds_t(fds.size()), 10) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            sockaddr_un addr;
            const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client >= 0 && address(target, addr)
                && ::connect(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
                links.emplace_back(client, server);
            } else {
                close(client);
                close(server);
            }
        }
        // A link accepted just now was not polled: it waits for the next round.
        const std::size_t polled = (fds.size() - 1) / 2;
        std::vector<std::pair<int, int>> kept;
        for (std::size_t i = 0; i < links.size(); ++i) {
            const auto [client, server] = links[i];
            if (i >= polled) {
                kept.emplace_back(client, server);
                continue;
            }
            bool open = true;
            for (const auto &[from, to, fd] :
                 {std::tuple{client, server, fds[1 + 2 * i]}, std::tuple{server, client, fds[2 + 2 * i]}}) {
                if (!open || !(fd.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = read(from, buffer, sizeof buffer);
                // End of stream, an error or a short write in either direction ends the whole
                // link, and both sockets are closed below.
                open = n > 0 && write(to, buffer, size_t(n)) == n;
            }
            if (open) {
                kept.emplace_back(client, server);
            } else {
                close(client);
                close(server);
            }
        }
        links = std::move(kept);
    }
    for (const auto &[client, server] : links) {
        close(client);
        close(server);
    }
}
