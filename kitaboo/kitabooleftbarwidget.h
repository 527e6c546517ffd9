#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class LeftBarWidget;
}

// The button bar at the left edge of the Kitaboo page. It wears the form of the
// other screens' left bar but opens nothing itself: it shows the buttons its page
// asks for, turns each press into a signal and marks the button of the open side
// panel.
class KitabooLeftBarWidget : public QWidget
{
    Q_OBJECT

public:
    enum Features {
        Home = 1,
        Back = 2,
        Toc = 4,
        Blackboard = 8,
        Maps = 16,
        Sync = 32,
        Flipbar = 64,
    };

    // `features`: the Features bits of the buttons to show. The user menu also needs
    // a program that is not the disc edition, the report button a signed-in user.
    explicit KitabooLeftBarWidget(int features, QWidget* parent = nullptr);
    ~KitabooLeftBarWidget() override;

    // Checks the buttons of the bits set and unchecks the other feature buttons.
    void highlightButton(KitabooLeftBarWidget::Features features);

    Ui::LeftBarWidget* form() const { return m_ui.get(); }

Q_SIGNALS:
    void homeButtonClicked();
    void backButtonClicked();
    void tocButtonClicked();
    void blackboardButtonClicked();
    void mapsButtonClicked();
    void syncButtonClicked();
    void flipbarButtonClicked();
    void reportButtonClicked();
    void supportButtonClicked();

private:
    std::unique_ptr<Ui::LeftBarWidget> m_ui;
};
