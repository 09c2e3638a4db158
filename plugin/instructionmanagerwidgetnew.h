#pragma once
// The instruction page: owns the presenter and the list panel, wires them
// together and offers the management mode to the workstation's layout editor.
#include "krpluginbasewidget.h"
#include "presenterclass.h"

#include <QPointer>

class InstructionManagerPanel;

class InstructionManagerWidgetNew : public KrPluginBaseWidget {
    Q_OBJECT
public:
    explicit InstructionManagerWidgetNew(QWidget *parent = nullptr);
    // a fresh page in the same mode: widgets cannot be copied, but the workstation
    // creates pages through the registered meta-type
    InstructionManagerWidgetNew(const InstructionManagerWidgetNew &other);
    ~InstructionManagerWidgetNew() override;

    // registers the page under "InstructionManagerWidgetNew" and returns the type id
    static int registerPageType();

    void initPluginWidget() override;
    void setPresenterValue(const QVariant &value) override;
    QVariant presenterValue() override;
    QMap<QString, QWidget *> getPluginLayoutPropertiesSetWidgets() override;
    QVariant getPluginLayoutPropertiesByWidgetName(QString name) override;
    void setPluginLayoutPropertiesByWidgetName(QString name, const QVariant &value) override;

    PresenterClass *presenter() const { return m_presenter; }
    InstructionManagerPanel *panel() const { return m_panel; }
    int mode() const { return m_mode; }

signals:
    void signalInitData();

private:
    // the host releases presenters still alive when the application quits
    QPointer<PresenterClass> m_presenter;
    InstructionManagerPanel *m_panel = nullptr;
    QPointer<QWidget> m_propertyContainer;
    int m_mode = 0;
};
