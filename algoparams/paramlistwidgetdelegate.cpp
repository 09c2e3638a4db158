/*
 * Builds, fills and reads the editors of ParamListWidget's value column, choosing each by the ui
 * type in the description the cell keeps under Qt::UserRole + 1. createEditor picks the widget and
 * its lock, setEditorData loads the cell's Qt::UserRole text, and setModelData writes the editor
 * back to that role and then asks the list to close its tracked editor. readEditor turns editors
 * into parameter values for GetParamData. Line edits become decimal or whole-number fields by
 * parameter name, and the price limit, side and entrust property come from
 * CurrentInstructionContext rather than the stored value.
 */
#include "paramlistwidgetdelegate.h"
#include "currentinstructioncontext.h"
#include "hostconstants.h"
#include "krautobuildsubwidgetobject.h"
#include "krmulticombobox.h"
#include "krtableview.h"
#include "paramlistwidget.h"
#include "veladecimallineedit.h"
#include "velanumlineedit.h"
#include "velautils.h"

#include <QComboBox>
#include <QDate>
#include <QDateTimeEdit>
#include <QDebug>
#include <QIcon>
#include <QLineEdit>
#include <QSpinBox>
#include <cmath>
#include <limits>

namespace {
namespace F = Algo_Fields::AlgoParamFields;
namespace U = Algo_Values::AlgoParamUiType;
// Shared by the editor's display, the parse of stored text and the read-back, so a time
// round-trips unchanged.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A stored number truncated to a whole one, held to the 64-bit range: a cast of a value
// beyond it ("1e20") is undefined and showed as the most negative number.
qint64 truncatedToInt64(double value)
{
    // NaN has no integer, so it becomes 0.
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; every double below it converts safely
    constexpr double limit = 9223372036854775808.0;
    // E.g. "1e20" gives the largest qint64 and "-1e20" the smallest.
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    // Truncates toward zero: 7.8 gives 7, -3.7 gives -3.
    return qint64(value);
}

// The ticks of a multiple choice as the cell keeps them: the option values, comma-separated.
QString checkedValues(const KrMultiComboBox *combo)
{
    QStringList values;
    // E.g. ticks on the options valued "2" and "5" give "2,5".
    for (const QVariant &v : combo->checkedData())
        values.append(v.toString());
    return values.join(QLatin1Char(','));
}

// A kept multiple choice as the editor ticks it: each option value becomes the option's
// text; a part that names no value (a text already) stays as it is.
QString checkedTexts(const QVariantList &options, const QString &stored)
{
    QStringList texts;
    // Empty parts are dropped and spaces trimmed: with option value "1" shown as "One", "1, x,,"
    // becomes "One,x".
    for (const QString &part : stored.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString text = part.trimmed();
        for (const QVariant &o : options) {
            const QVariantMap option = o.toMap();
            if (option.value(F::value).toString() == text) {
                text = option.value(F::display).toString();
                break;
            }
        }
        texts.append(text);
    }
    return texts.join(QLatin1Char(','));
}
} // namespace

// A parameter name in the first list gets a whole-number field, one in the second a decimal field;
// the show type is read once here.
ParamListWidgetDelegate::ParamListWidgetDelegate(QObject *parent)
    : KrItemModelDeletage(parent),
      m_integerNames({QStringLiteral("最小委托单位"), QStringLiteral("最大委托单位"), QStringLiteral("每分钟最大委托数量"),
                      QStringLiteral("单笔最大"), QStringLiteral("单笔最小")}),
      m_decimalNames({QStringLiteral("委托限价")}),
      m_showType(VelaUtils::GetCurrentShowType())
{
}

QWidget *ParamListWidgetDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    // Other parents and other columns get the base class editor.
    if (!qobject_cast<ParamListWidget *>(this->parent()) || KrModelIndex::column(index) != 1)
        return KrItemModelDeletage::createEditor(parent, option, index);
    const QVariantMap description = index.data(Qt::UserRole + 1).toMap();
    const QString ui = description.value(F::ui).toString();
    const QString name = description.value(F::paramName).toString();
    // Locked in read-only mode or when the description's disabled field is exactly "true".
    const bool lock = m_readOnly || description.value(F::disabled).toString() == QLatin1String("true");
    const bool priceLimit = name == QString::fromUtf8(Algo_Fields::AlgoInstContentInfo::StockPriceLimit);
    if (ui.isEmpty() || ui == QLatin1String(U::Table))
        return KrItemModelDeletage::createEditor(parent, option, index);

    if (ui == QLatin1String(U::Radio) || ui == QLatin1String(U::ComboBox)) {
        // a choice without choices has nothing to offer: the cell stays empty
        if (!description.contains(F::options))
            return nullptr;
        // Each item carries the option value as data beside its text, so findData and currentData
        // work on values.
        auto *combo = new QComboBox(parent);
        for (const QVariant &o : description.value(F::options).toList()) {
            const QVariantMap option = o.toMap();
            combo->addItem(QIcon(), option.value(F::display).toString(), option.value(F::value));
        }
        combo->setDisabled(lock);
        return combo;
    }
    if (ui == QLatin1String(U::LineEdit)) {
        // Decimal names are tested before whole-number names; any other name gets a plain
        // QLineEdit.
        if (m_decimalNames.contains(name)) {
            auto *edit = new VelaDecimalLineEdit(parent);
            edit->SetShowType(m_showType);
            if (priceLimit) {
                // the price limit is the instruction's own price, never typed here
                edit->setDecimals(CurrentInstructionContext::priceDecimals());
                edit->setDisabled(true);
            } else {
                edit->setDisabled(lock);
            }
            return edit;
        }
        if (m_integerNames.contains(name)) {
            auto *edit = new VelaNumLineEdit(parent);
            edit->SetShowType(m_showType);
            edit->setDisabled(lock);
            return edit;
        }
        auto *edit = new QLineEdit(parent);
        edit->setDisabled(priceLimit || lock);
        return edit;
    }
    if (ui == QLatin1String(U::DateTime)) {
        auto *edit = new QDateTimeEdit(parent);
        edit->setDisplayFormat(kDateTimeFormat);
        edit->setDisabled(lock);
        // Only a new instruction's start times get the current moment; setEditorData may replace
        // it with the stored time of day.
        if (!m_detail && (name == QString::fromUtf8(Algo_Values::AlgoParamId::startTime) ||
                          name == QString::fromUtf8(Algo_Values::AlgoParamId::algoStartTime)))
            edit->setDateTime(QDateTime::currentDateTime());
        return edit;
    }
    if (ui == QLatin1String(U::SpinBox)) {
        auto *spin = new QSpinBox(parent);
        // the toolkit's 0 to 99 would cut a stored 150 down to 99, on screen and in the map
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        spin->setDisabled(lock);
        return spin;
    }
    if (ui == QLatin1String(U::MultiComboBox)) {
        auto *combo = new KrMultiComboBox(parent);
        for (const QVariant &o : description.value(F::options).toList()) {
            const QVariantMap option = o.toMap();
            combo->addItem(option.value(F::display).toString(), option.value(F::value));
        }
        combo->setDisabled(lock);
        return combo;
    }
    // Other ui types go to the generic builder, which may return null, leaving the cell without an
    // editor.
    QWidget *widget = KrAutoBuildSubWidgetObject::createWidget(description, parent, QVariantMap());
    if (widget) {
        widget->setDisabled(lock);
        // check boxes and labels are transparent; the cell's own text must not show through
        widget->setAutoFillBackground(true);
    }
    return widget;
}

void ParamListWidgetDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (!editor || KrModelIndex::column(index) != 1)
        return;
    const QVariantMap description = index.data(Qt::UserRole + 1).toMap();
    const QString ui = description.value(F::ui).toString();
    if (ui.isEmpty() || ui == QLatin1String(U::Table))
        return;
    const QString name = description.value(F::paramName).toString();
    // The cell's Qt::UserRole text: the option's display text in view mode, the default's value in
    // edit mode, or what setModelData last wrote.
    const QString stored = index.data(Qt::UserRole).toString();
    const bool priceLimit = name == QString::fromUtf8(Algo_Fields::AlgoInstContentInfo::StockPriceLimit);

    if (ui == QLatin1String(U::ComboBox)) {
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (!combo)
            return;
        // The side, then a context entrust property of "0", then an empty stored text, then the
        // stored text decide the choice, in that order.
        if (name == QString::fromUtf8(Algo_Fields::AlgoInstContentInfo::OrderSide)) {
            // the side is the instruction's, whatever was stored
            combo->setCurrentIndex(combo->findData(CurrentInstructionContext::side()));
            combo->setDisabled(true);
        } else if (name == QString::fromUtf8(Algo_Values::AlgoParamId::entrustProp) &&
                   CurrentInstructionContext::entrustProp() == QLatin1String("0")) {
            combo->setCurrentIndex(combo->findData(QStringLiteral("0")));
            combo->setDisabled(true);
        } else if (stored.isEmpty()) {
            // a stored instruction whose value names no option shows no choice rather than the first
            combo->setCurrentIndex(m_detail ? -1 : 0);
        } else {
            // In view mode stored holds the shown text, so findData can miss; setCurrentText then
            // selects by text instead.
            combo->setCurrentIndex(combo->findData(stored));
            // stored instructions keep the option's text
            if (m_detail)
                combo->setCurrentText(stored);
        }
        return;
    }
    if (ui == QLatin1String(U::SpinBox)) {
        // Non-numeric or out-of-int text gives 0.
        if (auto *spin = qobject_cast<QSpinBox *>(editor))
            spin->setValue(stored.toInt());
        return;
    }
    if (ui == QLatin1String(U::LineEdit)) {
        if (m_decimalNames.contains(name)) {
            // The price limit always shows the context price, whatever was stored.
            if (auto *edit = qobject_cast<VelaDecimalLineEdit *>(editor))
                edit->setValue(priceLimit ? CurrentInstructionContext::price() : stored.toDouble());
        } else if (m_integerNames.contains(name)) {
            // Parsed as a double first so "12.0" and "1e3" are accepted, then truncated and
            // clamped by truncatedToInt64.
            if (auto *edit = qobject_cast<VelaNumLineEdit *>(editor))
                edit->setValue(truncatedToInt64(stored.toDouble()));
        } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            // 'g' keeps six significant digits: 12.3456789 shows as "12.3457".
            edit->setText(priceLimit ? QString::number(CurrentInstructionContext::price(), 'g') : stored);
        }
        return;
    }
    if (ui == QLatin1String(U::Radio)) {
        // Selects the item whose text equals the stored text, if there is one.
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentText(stored);
        return;
    }
    if (ui == QLatin1String(U::MultiComboBox)) {
        // Stored option values become texts before the box ticks them.
        if (auto *combo = qobject_cast<KrMultiComboBox *>(editor))
            combo->setCurrentText(checkedTexts(description.value(F::options).toList(), stored));
        return;
    }
    if (ui == QLatin1String(U::DateTime)) {
        auto *edit = qobject_cast<QDateTimeEdit *>(editor);
        if (!edit)
            return;
        // a new instruction's default is a time of day; a stored one is complete
        const QString text = m_detail ? stored
                                      : QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                            QLatin1Char(' ') + stored;
        // E.g. a new instruction's "09:30:00" becomes today's date plus 09:30:00; text that fails
        // the format leaves the editor as createEditor set it.
        const QDateTime dateTime = QDateTime::fromString(text, kDateTimeFormat);
        if (dateTime.isValid())
            edit->setDateTime(dateTime);
    }
}

QVariant ParamListWidgetDelegate::readEditor(const QVariantMap &description, QWidget *editor) const
{
    const QString ui = description.value(F::ui).toString();
    const QString name = description.value(F::paramName).toString();
    // An empty string is the result for unknown types, a mismatched widget, multiple choices and
    // generically built widgets.
    QVariant result = QString();
    if (ui == QLatin1String(U::ComboBox) || ui == QLatin1String(U::Radio)) {
        // The option value, not its text; an unselected box gives an invalid QVariant.
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            result = combo->currentData();
    } else if (ui == QLatin1String(U::SpinBox)) {
        // An int, not a string, goes into the parameter map.
        if (auto *spin = qobject_cast<QSpinBox *>(editor))
            result = spin->value();
    } else if (ui == QLatin1String(U::LineEdit)) {
        if (m_decimalNames.contains(name)) {
            if (auto *edit = qobject_cast<VelaDecimalLineEdit *>(editor))
                result = edit->GetStrValue();
        } else if (m_integerNames.contains(name)) {
            if (auto *edit = qobject_cast<VelaNumLineEdit *>(editor))
                result = edit->GetStrValue();
        } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            result = edit->text();
        }
    } else if (ui == QLatin1String(U::DateTime)) {
        if (auto *edit = qobject_cast<QDateTimeEdit *>(editor))
            result = edit->dateTime().toString(kDateTimeFormat);
    }
    return result;
}

QVariant ParamListWidgetDelegate::getWidgetData(QVariantMap &description, QWidget *editor) const
{
    // A closed editor gives an empty string; choice parameters are logged with their paramId.
    if (!editor) {
        const QString ui = description.value(F::ui).toString();
        if (ui == QLatin1String(U::ComboBox) || ui == QLatin1String(U::Radio))
            qDebug() << "isEmpty" << description.value(F::paramId).toString();
        return QString();
    }
    return readEditor(description, editor);
}

void ParamListWidgetDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *list = qobject_cast<ParamListWidget *>(parent());
    // Leaving a non-value cell only closes the tracked editor.
    if (KrModelIndex::column(index) != 1) {
        if (list)
            list->slotClosePersistentEditor();
        return;
    }
    const QVariantMap description = index.data(Qt::UserRole + 1).toMap();
    const QString ui = description.value(F::ui).toString();
    // These cases return before closing the tracked editor.
    if (!editor || ui.isEmpty() || ui == QLatin1String(U::Table))
        return;
    // the parameter map leaves a multiple choice out, but the cell keeps its ticks: the
    // view refills the open editor from it
    auto *multi = ui == QLatin1String(U::MultiComboBox) ? qobject_cast<KrMultiComboBox *>(editor) : nullptr;
    // Writes under Qt::UserRole, the role setEditorData reads, so a reopened editor shows the
    // committed value; a multiple choice keeps comma-joined option values that checkedTexts maps
    // back.
    model->setData(index, multi ? QVariant(checkedValues(multi)) : readEditor(description, editor), Qt::UserRole);
    if (list)
        list->slotClosePersistentEditor();
}

void ParamListWidgetDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                   const QModelIndex &index) const
{
    // The editor is inset 4 pixels on every side: a 100 by 30 cell gets a 92 by 22 editor.
    Q_UNUSED(index)
    if (editor)
        editor->setGeometry(option.rect.adjusted(4, 4, -4, -4));
}

void ParamListWidgetDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    KrItemModelDeletage::paint(painter, option, index);
}
