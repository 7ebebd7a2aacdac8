#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

// The private channel between the window and a driver host: one end of a
// socket pair, carrying typed messages. A message is a fixed header (its
// type and the size of what follows) and a payload; a result's chunks go
// as they are, a payload of their own bytes, with no encoding per value.
// Sending is safe from several threads (one message at a time); receiving
// is for one thread. The window's end is non-blocking: its owner reads
// whatever has come (readSome) from the event loop, and a blocking receive
// waits in poll() instead.
struct iovec;

namespace hostchannel {

enum class MessageType : std::uint32_t {
    // To the host.
    Open = 1,   // ConnectionParams
    Run = 2,    // run serial, statement text, whether the server's output is read
    Cancel = 3, // run serial
    Close = 4,
    Catalog = 5, // what is asked (tables, columns of a table, naming), the table
    // From the host.
    Opened = 101,
    Progress = 102,      // rows stored so far
    Columns = 103,       // the result's fields: the fetch has begun
    Chunk = 104,         // column number, then one sealed chunk of that column
    Result = 105,        // the row count and each column's positions
    NoResult = 106,      // the statement ended without rows
    Error = 107,         // the raised error and whether the link is still alive
    Ended = 108,         // the connection was closed
    CatalogAnswer = 109, // the names asked for
    Notes = 110,         // the server's messages and the rows changed, before the run's answer
};

// The first byte of a catalog question.
enum class CatalogQuestion : std::uint8_t { Tables = 0, Columns = 1, Naming = 2 };

struct Header {
    MessageType type;
    std::uint32_t reserved;
    std::uint64_t size;
};

class Channel
{
public:
    explicit Channel(int fd) : fd(fd) {}
    ~Channel();
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    int descriptor() const { return fd; }
    // The window's end: `peerEnded` becomes readable once the host has
    // ended. A read that would wait for a host that has ended then fails,
    // even while a process the host's driver started holds its end open.
    void watchPeer(int peerEnded);

    // False when the other end is gone. `prefix` and `data` go after the
    // header in one message, so a chunk is sent from where it lies.
    bool send(MessageType type, const QByteArray &payload)
    {
        return send(type, payload.constData(), std::size_t(payload.size()), nullptr, 0);
    }
    bool send(MessageType type, const char *prefix, std::size_t prefixSize, const char *data, std::size_t size);
    // One message of these parts, each sent from where it lies.
    bool send(MessageType type, const std::vector<std::pair<const char *, std::size_t>> &parts);
    // A small message that must not block the sender (a cancel from the
    // window's thread): false when it could not go at once, whole.
    bool sendAtOnce(MessageType type, const QByteArray &payload);

    // Makes reads and writes on our end return rather than wait; the
    // blocking calls below then wait in poll().
    void setNonBlocking();
    // Reads what has come, at most `size` bytes, without waiting: the count
    // read, 0 when nothing is there yet, -1 at the end of the channel (the
    // host closed it, or has ended and sent nothing more).
    std::ptrdiff_t readSome(char *to, std::size_t size);

    // Blocks for the next header; false at the end of the channel.
    bool receiveHeader(Header &header);
    // Exactly `size` bytes of the payload; false at the end of the channel.
    bool receive(char *to, std::size_t size);
    // The whole payload of `header` (bounded: control messages are small).
    bool receivePayload(const Header &header, QByteArray &payload);

    // Waits at most `ms` for something to read (or the end); true if so.
    bool waitReadable(int ms) const;

private:
    // Writes all of `parts` (which it moves along), under `sending`.
    bool writeAll(::iovec *parts, std::size_t count);

    bool peerGone() const;
    // Waits for `events` on our end, or for the host's end; false once the
    // host has ended.
    bool waitFor(short events);

    int fd;
    int peerEnd = -1;
    std::mutex sending;
};

// Reads a channel's messages as they come, in pieces of any size: each step
// goes on where the last one stopped, inside a header, a payload or a
// chunk. A chunk's bytes go straight to where its receiver wants them.
class MessageReader
{
public:
    class Receiver
    {
    public:
        virtual ~Receiver() = default;
        // A chunk of `size` bytes of `column` begins: where its bytes go, or
        // null to drop them.
        virtual char *chunkBegins(std::uint32_t column, std::size_t size) = 0;
        // The bytes of the chunk that chunkBegins() placed are all there.
        virtual void chunkEnds(std::uint32_t column) = 0;
        // Whether the payload of a message other than a chunk is wanted; one
        // that is not is read and dropped.
        virtual bool wanted(const Header &header) = 0;
        // A whole message other than a chunk.
        virtual void messageRead(const Header &header, const QByteArray &payload) = 0;
    };

    explicit MessageReader(Channel &channel) : channel(channel) {}

    enum class Step {
        Read,    // a piece was read; there may be more
        Waiting, // nothing more has come yet
        Ended,   // the channel is over
        Broken,  // a header that makes no sense: the peer is not to be trusted
    };
    // Reads what is there of the message under way (or the next one), and
    // hands it on once it is whole. Exceptions of the receiver pass through,
    // the reader at the next message.
    Step step(Receiver &to);

private:
    enum class Part { Header, Payload, ChunkColumn, ChunkBytes, Skip };
    // Reads on into `to` until it holds `size` bytes.
    Step fill(char *to, std::size_t size);

    Channel &channel;
    Part part = Part::Header;
    Header header{};
    std::size_t got = 0; // of the piece being read
    QByteArray payload;
    std::uint32_t column = 0;
    char *chunkTo = nullptr;
    std::size_t chunkSize = 0;
    std::uint64_t skipLeft = 0;
};

} // namespace hostchannel
