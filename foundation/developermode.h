#pragma once

#include <QObject>

namespace pgr {

// The flags of the developer mode, a diagnostic mode in which several screens show
// extra elements. They are kept in the user's settings ("developer_mode",
// "developer_mode_click_coords", "developer_mode_md5_password").
class DeveloperMode : public QObject
{
    Q_OBJECT
public:
    static DeveloperMode* getInstance(QObject* parent = nullptr);

    void init();
    void loadFromDb();
    void SaveToDb();
    void loadFromNet();

    bool isModeEnabled() const { return m_modeEnabled; }
    bool isClickCoordsEnabled() const { return m_clickCoordsEnabled; }
    // Only stored and shown as a check mark in the developer menu: sign-in never
    // sends a digest of the password (or anything else derived from it).
    bool isMd5PwdEnabled() const { return m_md5PwdEnabled; }

public Q_SLOTS:
    void setModeEnabled(bool on);
    void setMd5PwdEnabled(bool on);

Q_SIGNALS:
    void configChanged();

private:
    explicit DeveloperMode(QObject* parent);

    bool m_modeEnabled = false;
    bool m_clickCoordsEnabled = false;
    bool m_md5PwdEnabled = false;
};

} // namespace pgr
