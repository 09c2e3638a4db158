#pragma once
// A combo box whose entries are checked and unchecked independently; the field
// shows the checked texts joined by commas.
#include <QComboBox>
#include <QStringList>
#include <QVariantList>

class QStandardItemModel;

class KrMultiComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit KrMultiComboBox(QWidget *parent = nullptr);
    void addItem(const QString &text, const QVariant &data = QVariant());
    // checks the entries named in a comma-separated text, unchecks the others
    void setCurrentText(const QString &text);
    QString currentText() const;
    QStringList checkedTexts() const;
    QVariantList checkedData() const;
    void setItemChecked(int index, bool checked);
    bool isItemChecked(int index) const;

signals:
    void checkedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshText();

    QStandardItemModel *m_model;
};
