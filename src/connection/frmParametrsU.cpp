#include "connection/frmParametrsU.h"

#include "ui/Named.h"
#include "connection/ConnectionStringBuilder.h"
#include "connection/DataSourceCompleter.h"
#include "ui/DialogPopups.h"

#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QShowEvent>
#include <QStyleFactory>

#include <algorithm>

namespace {

// Shows every character of the password field as "*", whatever the
// platform style would use.
class PasswordStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Geometry of the dialog's client area at the reference font; rows and
// buttons grow when the font needs more room.
constexpr int kMargin = 8;
constexpr int kEditLeft = 104;
constexpr int kEditWidth = 121;
constexpr int kEditHeight = 21;
constexpr int kRowStep = 24;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

} // namespace

TfrmParametrs::TfrmParametrs(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmParametrs"));
    setWindowTitle(QStringLiteral("Connect to Oracle"));
    closePopupsOnFinish(this);

    Panel2 = named(new QWidget(this), "Panel2");
    UserID = named(new QLabel(QStringLiteral("UserID"), Panel2), "UserID");
    Password = named(new QLabel(QStringLiteral("Password"), Panel2), "Password");
    DataSource = named(new QLabel(QStringLiteral("Data Source"), Panel2), "DataSource");
    edtUserID = named(new QLineEdit(Panel2), "edtUserID");
    edtPassword = named(new QLineEdit(Panel2), "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    // The style is not owned by the widget; parenting it to the dialog
    // releases it with the dialog.
    auto *passwordStyle = new PasswordStyle(QStyleFactory::create(style()->name()));
    passwordStyle->setParent(this);
    edtPassword->setStyle(passwordStyle);
    edtDataSource = named(new QLineEdit(Panel2), "edtDataSource");
    offerDataSourceNames(edtDataSource);

    Panel1 = named(new QWidget(this), "Panel1");
    OKBtn = named(new QPushButton(QStringLiteral("OK"), Panel1), "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = named(new QPushButton(QStringLiteral("Cancel"), Panel1), "CancelBtn");
    btnSetConnection = named(new QPushButton(QStringLiteral(">>"), Panel1), "btnSetConnection");
    // Its hint is kept but never shown as a tool tip.
    btnSetConnection->setWhatsThis(QStringLiteral("Set Connection String"));
    btnSetConnection->setAutoDefault(false);
    btnSetConnection->hide();

    setTabOrder(edtUserID, edtPassword);
    setTabOrder(edtPassword, edtDataSource);
    setTabOrder(edtDataSource, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    connect(OKBtn, &QPushButton::clicked, this, &TfrmParametrs::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSetConnection, &QPushButton::clicked, this, &TfrmParametrs::btnSetConnectionClick);

    layoutControls();
}

void TfrmParametrs::layoutControls()
{
    int labelWidth = 0;
    for (QLabel *label : {UserID, Password, DataSource})
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    const int editLeft = std::max(kEditLeft, kMargin + labelWidth + kMargin);
    const int editHeight = std::max(kEditHeight, edtUserID->sizeHint().height());
    const int rowStep = std::max(kRowStep, editHeight + 3);
    const int buttonHeight = std::max(kButtonHeight, OKBtn->sizeHint().height());
    const int buttonWidth = std::max({kButtonWidth, OKBtn->sizeHint().width(), CancelBtn->sizeHint().width()});

    const int width = editLeft + kEditWidth + kMargin;
    const int top2Height = kMargin + 3 * rowStep + 9;
    const int top1Height = buttonHeight + 2 * kMargin;

    QLineEdit *edits[] = {edtUserID, edtPassword, edtDataSource};
    QLabel *labels[] = {UserID, Password, DataSource};
    for (int row = 0; row < 3; ++row) {
        const int top = kMargin + row * rowStep;
        edits[row]->setGeometry(editLeft, top, kEditWidth, editHeight);
        const int labelHeight = labels[row]->sizeHint().height();
        labels[row]->setGeometry(kMargin, top + (editHeight - labelHeight) / 2, editLeft - 2 * kMargin, labelHeight);
    }
    Panel2->setGeometry(0, 0, width, top2Height);

    // The two buttons sit centred along the bottom, as at the reference size.
    const int buttonsLeft = (width - (2 * buttonWidth + 5)) / 2;
    OKBtn->setGeometry(buttonsLeft, kMargin, buttonWidth, buttonHeight);
    CancelBtn->setGeometry(buttonsLeft + buttonWidth + 5, kMargin, buttonWidth, buttonHeight);
    btnSetConnection->setGeometry(width - 25, kMargin + 1, 15, 22);
    Panel1->setGeometry(0, top2Height, width, top1Height);

    setFixedSize(width, top2Height + top1Height);
}

void TfrmParametrs::btnSetConnectionClick()
{
    ConnectionString = buildConnectionString(edtUserID->text(), edtPassword->text(), edtDataSource->text());
}

void TfrmParametrs::OKBtnClick()
{
    // Result first, then the string, so the modal show returns OK only with
    // the string complete. Nothing may escape into Qt's signal dispatch: a
    // string that could not be built closes the dialog as a cancel.
    setResult(QDialog::Accepted);
    try {
        btnSetConnectionClick();
    } catch (...) {
        ConnectionString.clear();
        reject();
        return;
    }
    accept();
}

void TfrmParametrs::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // QDialog itself centres the dialog over its parent, kept on the
    // screen, before every show.
    if (!event->spontaneous())
        FormShow();
}

void TfrmParametrs::FormShow()
{
    for (QLineEdit *edit : {edtUserID, edtPassword, edtDataSource}) {
        if (edit->text().isEmpty()) {
            edit->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    edtUserID->setFocus(Qt::OtherFocusReason);
}
