#include "grid/ResultFileSave.h"

#include "dataaccess/Errors.h"
#include "grid/ResultTextWriter.h"

#include <QDir>
#include <cerrno>
#include <cstring>

namespace {
// Text handed to the file at a time: large enough that a write costs next to
// nothing per record, small enough that memory stays flat whatever the size
// of the result, and that the window is painted often.
constexpr std::size_t kPartBytes = 1024 * 1024;
}

ResultFileSave::ResultFileSave(const QString &name, ResultTextWriter &w)
    : fileName(QDir::toNativeSeparators(name)), writer(w), file(name)
{
    // Never write the target in place: a failure would leave half a file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(file.errorString());
    buffer.reserve(kPartBytes + 64 * 1024);
}

ResultFileSave::~ResultFileSave()
{
    if (file.isOpen())
        file.cancelWriting();
}

bool ResultFileSave::writeSome()
{
    if (writer.done())
        return false;
    buffer.clear();
    writer.writeSome(buffer, kPartBytes);
    errno = 0;
    if (file.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size())) {
        // The system's reason ("No space left on device") says more than
        // the file's own error text, which can be "Unknown error" here.
        const int reason = errno;
        fail(reason ? QString::fromLocal8Bit(std::strerror(reason)) : file.errorString());
    }
    return !writer.done();
}

void ResultFileSave::finish()
{
    while (writeSome()) {}
    if (!file.commit())
        fail(file.errorString());
}

void ResultFileSave::fail(const QString &reason)
{
    if (file.isOpen())
        file.cancelWriting();
    throw Exception(QStringLiteral("The result could not be saved to \"%1\": %2").arg(fileName, reason));
}
