// Any bytes from a driver host, cut into pieces of any sizes, are read as
// the same messages, in the same order, with the same end, as when they all
// came at once: the window's reader goes on at any byte. Never a crash, and
// nothing read past what a message says it holds.
#include "FuzzInput.h"
#include "dataaccess/host/HostChannel.h"

#include <QStringList>
#include <sys/socket.h>
#include <unistd.h>

using namespace hostchannel;

namespace {
// Larger parts are dropped unread, as the window drops a given-up result.
constexpr std::size_t kKept = 1 << 16;

struct Log : MessageReader::Receiver {
    QStringList events;
    std::vector<std::unique_ptr<std::vector<char>>> chunks;
    char *chunkBegins(std::uint32_t column, std::size_t size) override
    {
        events << QStringLiteral("chunk %1 %2").arg(column).arg(size);
        if (size > kKept || column % 3 == 2)
            return nullptr;
        chunks.push_back(std::make_unique<std::vector<char>>(size + 1));
        return chunks.back()->data();
    }
    void chunkEnds(std::uint32_t column) override
    {
        const std::vector<char> &c = *chunks.back();
        events << QStringLiteral("end %1 ").arg(column)
                      + QString::fromLatin1(QByteArray(c.data(), qsizetype(c.size() - 1)).toHex());
    }
    bool wanted(const Header &header) override { return header.size <= kKept && std::uint32_t(header.type) % 5 != 4; }
    void messageRead(const Header &header, const QByteArray &payload) override
    {
        events << QStringLiteral("message %1 ").arg(std::uint32_t(header.type)) + QString::fromLatin1(payload.toHex());
    }
};

// Feeds `bytes` in pieces of `sizes` (cycled; all at once when empty), then
// ends the channel; what was read and how it ended.
QStringList readAll(const QByteArray &bytes, const std::vector<std::size_t> &sizes)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        abort();
    Channel window(ends[0]);
    window.setNonBlocking();
    MessageReader reader(window);
    Log log;
    MessageReader::Step step = MessageReader::Step::Waiting;
    const auto drain = [&] {
        while ((step = reader.step(log)) == MessageReader::Step::Read) {}
    };
    std::size_t at = 0;
    for (std::size_t k = 0; at < std::size_t(bytes.size()) && step == MessageReader::Step::Waiting; ++k) {
        const std::size_t n
            = sizes.empty() ? std::size_t(bytes.size()) : std::max<std::size_t>(sizes[k % sizes.size()], 1);
        const std::size_t piece = std::min(n, std::size_t(bytes.size()) - at);
        if (write(ends[1], bytes.constData() + at, piece) != ssize_t(piece))
            abort();
        at += piece;
        drain();
    }
    close(ends[1]);
    if (step == MessageReader::Step::Waiting)
        drain();
    FUZZ_CHECK(step == MessageReader::Step::Ended || step == MessageReader::Step::Broken, "the channel's end is seen");
    log.events << (step == MessageReader::Step::Ended ? QStringLiteral("ended") : QStringLiteral("broken"));
    return log.events;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<std::size_t> sizes(in.ConsumeIntegralInRange<std::size_t>(1, 8));
    for (std::size_t &s : sizes)
        s = in.ConsumeIntegralInRange<std::size_t>(1, 40);
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));
    FUZZ_CHECK(readAll(bytes, sizes) == readAll(bytes, {}), "pieces read as the whole");
    return 0;
}
