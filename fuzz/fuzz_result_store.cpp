// The result store: any sequence of values (NULL, empty, embedded NULs,
// invalid UTF-8, values of megabytes) reads back byte for byte, in place.
#include "FuzzInput.h"
#include "dataaccess/ResultSet.h"

#include <algorithm>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    static const FieldKind kinds[] = {FieldKind::String,   FieldKind::Memo, FieldKind::Integer,
                                      FieldKind::VarBytes, FieldKind::Blob, FieldKind::Decimal};
    const int columns = in.ConsumeIntegralInRange(1, 4);
    std::vector<FieldDef> fields;
    for (int c = 0; c < columns; ++c)
        fields.push_back({QStringLiteral("c%1").arg(c), kinds[in.ConsumeIntegralInRange<int>(0, 5)]});

    // At most one long value an input, or most of the time goes to copying.
    bool longValueLeft = in.ConsumeIntegral<std::uint8_t>() >= 0xf0;
    std::vector<std::optional<std::string>> values; // row-major
    ResultSetBuilder builder(fields);
    const int rows = in.ConsumeIntegralInRange(0, 64);
    for (int r = 0; r < rows && in.remaining_bytes(); ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::uint8_t how = in.ConsumeIntegral<std::uint8_t>();
            if (how < 32) {
                builder.addNull();
                values.emplace_back();
                continue;
            }
            std::string v;
            if (how == 255 && longValueLeft) {
                longValueLeft = false;
                // Rarely a long value: a short pattern repeated up to 5 MB.
                const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 5u << 20);
                const std::string pattern = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(1, 8));
                // Doubling, not a loop a byte at a time: the fuzzer traces every compare.
                v = pattern;
                while (!v.empty() && v.size() < length)
                    v.append(v, 0, std::min(v.size(), length - v.size()));
            } else {
                v = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<int>(0, how));
            }
            builder.addValue(v.data(), v.size());
            values.emplace_back(std::move(v));
        }
        builder.endRow();
    }
    const std::unique_ptr<ResultSet> result = builder.finish();

    FUZZ_CHECK(result->fieldCount() == columns, "field count");
    FUZZ_CHECK(result->recordCount() * columns == std::int64_t(values.size()), "record count");
    for (std::int64_t r = 0; r < result->recordCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            const auto &expected = values[std::size_t(r * columns + c)];
            FUZZ_CHECK(result->isNull(r, c) == !expected.has_value(), "NULL kept");
            const std::string_view got = result->bytes(r, c);
            FUZZ_CHECK(got == (expected ? std::string_view(*expected) : std::string_view()), "bytes kept");
            result->text(r, c); // the editing form of any bytes, without failing
        }
    }
    return 0;
}
