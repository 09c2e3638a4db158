#pragma once
// The skin interface of a workstation window: the style sheets it registers, and
// the new sheet the skin hands it whenever the user switches skins. Pages and
// dialogs share this one definition.
#include <QString>
#include <QStringList>
#include <QVariant>

class IKrSkin {
public:
    virtual ~IKrSkin() = default;
    void addSkinFile(const QString &directory, const QString &file, const QString &skin);
    QStringList skinFiles() const { return m_skinFiles; }
    virtual void loadSkin(const QString &) {}
    // an invalid value means the skin has no sheet for this window
    virtual void skinStyleSheetChanged(const QVariant &) {}

private:
    QStringList m_skinFiles;
};
