/*
 * Declares the page base, a QWidget that is also an IKrSkin, which holds a title and an instance
 * id. It offers virtual hooks with empty or default bodies that each page overrides as it needs.
 */
#pragma once
// Base of every workstation page.
#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "ikrskin.h"

class KrPluginBaseWidget : public QWidget, public IKrSkin {
    Q_OBJECT
public:
    explicit KrPluginBaseWidget(QWidget *parent = nullptr);
    ~KrPluginBaseWidget() override;

    void setPluginWidgetTitle(const QString &title);
    QString pluginWidgetTitle() const { return m_title; }
    // The workstation gives each page an instance id before initialising it.
    QString pluginInstanceID() const { return m_instanceId; }
    // Replaces the UUID the constructor made; nothing here checks for duplicate or empty ids.
    void setPluginInstanceID(const QString &id) { m_instanceId = id; }

    virtual void initPluginWidget() {}
    virtual void setPresenterValue(const QVariant &) {}
    virtual QVariant presenterValue() { return QVariant(); }
    // No widgets by default, so a page without overrides offers no layout properties.
    virtual QMap<QString, QWidget *> getPluginLayoutPropertiesSetWidgets() { return {}; }
    virtual QVariant getPluginLayoutPropertiesByWidgetName(QString) { return QVariant(); }
    virtual void setPluginLayoutPropertiesByWidgetName(QString, const QVariant &) {}

    virtual void refresh() {}
    virtual void setBaseData(const QVariant &) {}
    virtual bool isCloseable() { return true; }
    virtual void doBeforeClose() {}
    virtual void pluginSelectStateChanged(bool) {}
    virtual void pressConfigurationButton() {}

signals:
    void pluginWidgetTitleChanged(const QString &title);

private:
    QString m_title;
    QString m_instanceId;
};
