#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The modal "Connect to Oracle" dialog: user ID, password and data source.
// OK (or Enter in any field) builds ConnectionString and returns Accepted;
// Cancel, Esc and the close box return Rejected and leave it empty.
class TfrmParametrs : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmParametrs(QWidget *parent = nullptr);

    // Built by btnSetConnectionClick; empty until OK. Holds the password:
    // never show or log it.
    QString ConnectionString;

    QWidget *Panel2;
    QLabel *UserID;
    QLabel *Password;
    QLabel *DataSource;
    QLineEdit *edtUserID;
    QLineEdit *edtPassword;
    QLineEdit *edtDataSource;
    QWidget *Panel1;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
    QPushButton *btnSetConnection;

public slots:
    // Builds ConnectionString from the three fields.
    void btnSetConnectionClick();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void OKBtnClick();

private:
    // Focus on the first empty field of user ID, password, data source; on
    // the user ID when none is empty.
    void FormShow();
    void layoutControls();
};
