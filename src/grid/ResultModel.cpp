#include "grid/ResultModel.h"

#include "dataaccess/ResultSet.h"

#include <algorithm>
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
    view.reset();
    looks.clear();
    endResetModel();
}

void ResultModel::setRecordView(std::optional<std::vector<int>> records)
{
    beginResetModel();
    view = std::move(records);
    endResetModel();
}

int ResultModel::rowOf(std::int64_t record) const
{
    if (!rs || record < 0)
        return -1;
    if (!view)
        return record < rowCount() ? int(record) : -1;
    const auto it = std::lower_bound(view->begin(), view->end(), record);
    return it != view->end() && *it == record ? int(it - view->begin()) : -1;
}

void ResultModel::setLook(int field, const GridColumn &value)
{
    if (!rs || field < 0 || field >= rs->fieldCount())
        return;
    looks.resize(std::size_t(rs->fieldCount()));
    looks[std::size_t(field)] = value;
    emit headerDataChanged(Qt::Horizontal, field, field);
    if (rowCount() > 0)
        emit dataChanged(index(0, field), index(rowCount() - 1, field));
}

const GridColumn *ResultModel::look(int field) const
{
    if (field < 0 || std::size_t(field) >= looks.size() || !looks[std::size_t(field)])
        return nullptr;
    return &*looks[std::size_t(field)];
}

QString ResultModel::title(int col) const
{
    if (const GridColumn *l = look(col))
        return l->caption;
    return rs->field(col).name;
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !rs)
        return 0;
    if (view)
        return int(view->size());
    // Qt counts rows in int; a larger result shows its first INT_MAX rows.
    return int(std::min<std::int64_t>(rs->recordCount(), INT_MAX));
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !rs ? 0 : rs->fieldCount();
}

QString ResultModel::displayText(int row, int col) const
{
    row = recordOf(row);
    if (rs->isNull(row, col))
        return {};
    switch (kind(col)) {
    case FieldKind::Blob:
        return QStringLiteral("(BLOB)");
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
        return QStringLiteral("(BYTES)");
    case FieldKind::Boolean:
        return boolValue(row, col) ? QStringLiteral("True") : QStringLiteral("False");
    default:
        break;
    }
    const std::string_view bytes = cutAtCharacter(rs->bytes(row, col), kMaxShownBytes);
    QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return text;
}

bool ResultModel::boolValue(int row, int col) const
{
    row = recordOf(row);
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
        if (const GridColumn *l = look(index.column()))
            return QVariant::fromValue(Qt::AlignVCenter | l->alignment);
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (isNumericKind(kind(index.column())) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::BackgroundRole:
        if (const GridColumn *l = look(index.column()))
            return l->color;
        return {};
    case Qt::FontRole:
        if (const GridColumn *l = look(index.column()))
            return l->font;
        return {};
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
