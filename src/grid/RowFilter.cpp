#include "grid/RowFilter.h"

#include "dataaccess/ResultSet.h"
#include "grid/FilterMatch.h"
#include "grid/ResultModel.h"

#include <climits>

std::vector<int> filterRecords(const ResultSet &result, const std::vector<FieldFilter> &filters)
{
    struct Active {
        int field;
        bool binary;
        FilterMatch match;
    };
    std::vector<Active> active;
    for (const FieldFilter &f : filters) {
        if (f.field < 0 || f.field >= result.fieldCount())
            continue;
        const FieldKind kind = result.field(f.field).kind;
        FilterMatch match(f.value.toUtf8().toStdString(), isNumericKind(kind));
        if (!match.passesAll())
            active.push_back({f.field, isBinaryKind(kind), std::move(match)});
    }

    // The grid counts rows in int, so it never shows more than INT_MAX.
    const int count = int(std::min<std::int64_t>(result.recordCount(), INT_MAX));
    std::vector<int> rows;
    rows.reserve(active.empty() ? std::size_t(count) : std::size_t(count) / 8);
    for (int r = 0; r < count; ++r) {
        bool pass = true;
        for (const Active &a : active) {
            if (a.binary) {
                const QByteArray hex = result.text(r, a.field).toLatin1();
                pass = a.match.matches(std::string_view(hex.constData(), std::size_t(hex.size())));
            } else {
                pass = a.match.matches(result.bytes(r, a.field));
            }
            if (!pass)
                break;
        }
        if (pass)
            rows.push_back(r);
    }
    return rows;
}
