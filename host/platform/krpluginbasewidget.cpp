/*
 * Implements the page base: it makes a fresh UUID as the instance id at construction, mirrors
 * title changes to the window title and signals them, and collects skin file paths.
 */
#include "krpluginbasewidget.h"

#include <QUuid>

void IKrSkin::addSkinFile(const QString &directory, const QString &file, const QString &skin)
{
    Q_UNUSED(skin)
    m_skinFiles.append(directory + QLatin1Char('/') + file);
}

KrPluginBaseWidget::KrPluginBaseWidget(QWidget *parent)
    : QWidget(parent), m_instanceId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

KrPluginBaseWidget::~KrPluginBaseWidget() = default;

void KrPluginBaseWidget::setPluginWidgetTitle(const QString &title)
{
    m_title = title;
    setWindowTitle(title);
    emit pluginWidgetTitleChanged(title);
}
