// Any user ID, password and data source, built into the provider's
// connection string and parsed back, come out exactly as they went in; the
// string read back after opening has no password and keeps the rest.
#include "FuzzInput.h"
#include "connection/ConnectionStringBuilder.h"
#include "dataaccess/ConnectionString.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString user = fuzzString(in), password = fuzzString(in), source = fuzzString(in);

    const QString text = buildConnectionString(user, password, source);
    const ConnectionParams p = parseConnectionString(text);
    FUZZ_CHECK(p.userId == user, "user ID round trip");
    FUZZ_CHECK(p.password == password, "password round trip");
    FUZZ_CHECK(p.dataSource == source, "data source round trip");
    FUZZ_CHECK(p.provider == QLatin1String("MSDAORA.1"), "provider");

    const ConnectionParams hidden = parseConnectionString(withoutPassword(text));
    FUZZ_CHECK(hidden.password.isEmpty(), "password removed");
    FUZZ_CHECK(hidden.userId == user && hidden.dataSource == source, "rest kept without password");

    // Whatever a user pastes as a whole string is parsed without failing.
    const QString raw = fuzzString(in, 256);
    parseConnectionString(raw);
    FUZZ_CHECK(parseConnectionString(withoutPassword(raw)).password.isEmpty(),
               "a pasted string still has a password after withoutPassword");
    return 0;
}
