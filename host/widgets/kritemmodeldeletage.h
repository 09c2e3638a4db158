#pragma once
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// Base of every cell delegate of the workstation's tables.
class KrItemModelDeletage : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KrItemModelDeletage(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // A cell of one line of text is drawn as the style draws it, its text from a cache of laid
    // out texts: a table's cells repeat their texts, and laying out a text is most of a cell's
    // cost. False (nothing drawn) for any other cell.
    bool paintPlainText(QPainter *painter, QStyleOptionViewItem &opt) const;
    const QStaticText &laidOut(const QFont &font, const QString &text) const;

    mutable QHash<QFont, QHash<QString, QStaticText>> m_texts; // by font, by text as drawn
    mutable int m_textCount = 0;
};
