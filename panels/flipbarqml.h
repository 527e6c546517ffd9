#pragma once

#include <QWidget>

// The user menu: the side panel that opens beside the left bar for a signed-in
// user. One panel for the whole run, shared by every left bar. The menu's
// contents (account, cloud states, bookmarks, boards, maps) come with the user
// menu; until then the panel is the empty dark frame the bar places, refreshes
// and closes.
class FlipbarQml : public QWidget
{
    Q_OBJECT

public:
    // The one panel, built on first use with `parent` (the main window); built
    // again when that parent went away.
    static FlipbarQml* getInstance(QWidget* parent = nullptr);

public Q_SLOTS:
    // Rebuilds what the menu lists.
    void doRefresh();

Q_SIGNALS:
    // The menu asks its bar to close it.
    void close();

private:
    explicit FlipbarQml(QWidget* parent);
};
