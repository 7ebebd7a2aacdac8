#pragma once

#include <QSaveFile>
#include <QString>
#include <string>

class ResultTextWriter;

// Saves a writer's text to a file through a temporary file in the target's
// folder, which takes the target's name only once it is complete: until
// then an existing file of that name stays as it was, and a failure or a
// cancel leaves no file behind. Every failure raises Exception with a
// message that names the file.
class ResultFileSave
{
public:
    // Creates the temporary file; raises Exception when that fails.
    ResultFileSave(const QString &fileName, ResultTextWriter &writer);
    // Without finish(), the temporary file is removed.
    ~ResultFileSave();

    // Writes the next part of the text; false once all of it is written.
    bool writeSome();
    // Puts the complete file in place of the target.
    void finish();

private:
    [[noreturn]] void fail(const QString &reason);

    QString fileName;
    ResultTextWriter &writer;
    QSaveFile file;
    std::string buffer;
};
