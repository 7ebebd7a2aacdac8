#include "grid/ResultModel.h"

#include "dataaccess/ResultSet.h"
#include "dataaccess/Utf8Text.h"

#include <climits>

namespace {

// A cell shows one line; decoding more than this would only be clipped.
constexpr std::size_t kMaxShownBytes = 1024;

std::string_view cutAtCharacter(std::string_view bytes, std::size_t max)
{
    if (bytes.size() <= max)
        return bytes;
    // Back up to the start of a UTF-8 sequence so no character is split.
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    return bytes.substr(0, n);
}

} // namespace

bool isNumericKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::Word:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::Decimal:
    case FieldKind::AutoInc:
        return true;
    default:
        return false;
    }
}

bool isMemoKind(FieldKind kind)
{
    return kind == FieldKind::Memo || kind == FieldKind::WideMemo;
}

ResultModel::ResultModel(QObject *parent) : QAbstractTableModel(parent) {}

void ResultModel::setResult(RecordsetHandle handle)
{
    beginResetModel();
    rs = std::move(handle);
    endResetModel();
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !rs)
        return 0;
    // Qt counts rows in int; a larger result shows its first INT_MAX rows.
    return int(std::min<std::int64_t>(rs->recordCount(), INT_MAX));
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !rs ? 0 : rs->fieldCount();
}

QString ResultModel::displayText(int row, int col) const
{
    if (rs->isNull(row, col))
        return {};
    // Each value by its own sort: a column can mix binary and other values.
    if (rs->isBinary(row, col)) {
        const FieldKind k = kind(col);
        return k == FieldKind::Bytes || k == FieldKind::VarBytes ? QStringLiteral("(BYTES)")
                                                                 : QStringLiteral("(BLOB)");
    }
    if (kind(col) == FieldKind::Boolean)
        return boolValue(row, col) ? QStringLiteral("True") : QStringLiteral("False");
    const std::string_view bytes = cutAtCharacter(rs->bytes(row, col), kMaxShownBytes);
    QString text = textFromUtf8(bytes);
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return text;
}

bool ResultModel::boolValue(int row, int col) const
{
    if (rs->isNull(row, col))
        return false;
    const QString text = QString::fromUtf8(rs->bytes(row, col)).trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("t")
        || text == QLatin1String("y") || text == QLatin1String("yes") || text == QLatin1String("-1");
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!rs || !index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (isNumericKind(kind(index.column())) ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!rs || orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= rs->fieldCount())
        return {};
    return title(section);
}

Qt::ItemFlags ResultModel::flags(const QModelIndex &index) const
{
    // Selectable for the current cell; never editable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
