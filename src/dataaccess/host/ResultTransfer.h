#pragma once

#include "dataaccess/store/ArrivingRows.h"
#include "dataaccess/store/ResultSet.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <vector>

// Moving a result from a driver host to the window as the store's own
// chunks: the host hands over each chunk of a column once it is full and
// frees it, while the fetch goes on; at the end the last chunks follow, and
// a layout message carries what locates a row (each column's positions,
// its values of the other sort, whether it holds numbers). Nothing here
// reads a value: the transfer ships whatever bytes a column holds.

// Receives a result's chunks in the host, on the fetch's thread.
class ChunkSink
{
public:
    virtual ~ChunkSink() = default;
    virtual void fetchBegins(const std::vector<FieldDef> &fields) = 0;
    // One column's next chunk, in order.
    virtual void chunkSealed(int column, const char *data, std::size_t size) = 0;
    // Every row has been stored: the statement's results are still being
    // walked (a later one may fail) and the driver is about to let go of
    // its memory, which is a good moment to finish with the result's own.
    virtual void fetchEnds(ResultSet &result) = 0;
};

// The layout message of a result, as parts that lie where the result keeps
// them (its positions are the bulk of it: 8 bytes every 32 rows of each
// column), so that nothing is copied and nothing large is allocated to send
// it. Valid while the result lives unchanged.
class TransferLayout
{
public:
    explicit TransferLayout(const ResultSet &result);
    TransferLayout(const TransferLayout &) = delete;
    TransferLayout &operator=(const TransferLayout &) = delete;

    const std::vector<std::pair<const char *, std::size_t>> &parts() const { return pieces; }
    // The message in one piece.
    QByteArray bytes() const;

private:
    // A column's small numbers: its chunks' count and sizes and the count
    // of its positions; the count of its rows of the other sort; whether
    // it holds numbers.
    struct ColumnHead {
        std::vector<std::uint64_t> chunks;
        std::uint64_t otherCount;
        char hasNumbers;
    };
    QByteArray head; // the fields and the row count
    std::vector<ColumnHead> columns;
    std::vector<std::pair<const char *, std::size_t>> pieces;
};

class ResultTransfer
{
public:
    // The host, once the fetch has finished: the chunks that were still
    // being filled go to the sink, then a TransferLayout describes the rest.
    static void handRemainingChunks(ResultSet &result, ChunkSink &sink);

    static QByteArray fieldsPayload(const std::vector<FieldDef> &fields);
    // Raises Exception on a payload that does not parse.
    static std::vector<FieldDef> fieldsFromPayload(const QByteArray &payload);
};

// The window's side: a result put together from the chunks as they come.
// They are gathered into chunks of the store's own sizes, as a fetch in the
// window would have made them (huge pages, the spill file's large chunks),
// so a host's small chunks of transfer cost the result nothing.
//
// With `arriving`, the rows whose cells have come in every column are
// readable as they come (see ArrivingRows): each chunk is walked once it is
// filled, and the positions of its rows are kept as they are found.
class ResultSetAssembler
{
public:
    // `diskBytes`, when given, follows the spill file's size for the
    // running status, as a fetch in this process has it.
    explicit ResultSetAssembler(std::vector<FieldDef> fields, std::atomic<std::uint64_t> *diskBytes = nullptr,
                                ArrivingRows *arriving = nullptr);
    ~ResultSetAssembler();

    int columnCount() const;
    // Memory for the next chunk of `column`, `size` bytes, to be filled by
    // the caller before finish(), and then announced with chunkFilled().
    char *addChunk(int column, std::size_t size);
    // The chunk that addChunk() gave for `column` holds its bytes now.
    void chunkFilled(int column);
    // Rows the host has stored so far: what a failure to keep the rest
    // counts.
    void noteRows(std::int64_t rows);
    // The finished result; raises Exception when the layout does not match
    // the chunks that came.
    std::unique_ptr<ResultSet> finish(const QByteArray &layout);

private:
    // Where each of a column's chunks from the host went: which chunk of
    // ours, from which offset, and its size.
    struct Placed {
        std::uint32_t chunk;
        std::uint32_t offset;
        std::uint64_t size;
    };
    // Per column, while rows arrive: the cells found so far.
    struct Walked {
        std::int64_t cells = 0;
    };
    void publishArrived();
    std::unique_ptr<ResultSet> result;
    std::vector<std::vector<Placed>> placed;
    ArrivingRows *arriving;
    std::vector<Walked> walked;
};
