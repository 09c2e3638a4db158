#pragma once
// A window that follows the workstation's skin: the skin hands it the new style
// sheet whenever the user switches skins.
#include <QVariant>

class IKrSkin {
public:
    virtual ~IKrSkin() = default;
    // an invalid value means the skin has no sheet for this window
    virtual void skinStyleSheetChanged(const QVariant &styleSheet) = 0;
};
