#pragma once
// The workstation's message box: Chinese buttons, and a message that lists many
// instruction ids shows how many there are and the whole text in a scrollable area.
#include <QDialog>

class QPlainTextEdit;

class VelaMessageBox : public QDialog {
    Q_OBJECT
public:
    enum Kind { Question, Tip, Warning };
    VelaMessageBox(Kind kind, const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // the instruction ids the text names (0 or 1 for an ordinary message)
    int idCount() const { return m_ids; }
    // true when the text is shown in the scrollable area
    bool isLong() const { return m_area != nullptr; }
    QPlainTextEdit *textArea() const { return m_area; }

    static int countIds(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_text;
    int m_ids = 0;
    QPlainTextEdit *m_area = nullptr;
};
