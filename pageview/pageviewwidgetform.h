/*
 * Holds plain pointers to the widgets and layouts that setupUi creates, all null until it has run.
 * The form's Qt object tree owns and deletes what they point to, so they must not be used once the
 * form is gone.
 */
#pragma once

class PageView;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

// The widgets of the page view widget: the page view above the bottom bar, named as
// the reading screen and the tests find them.
struct PageViewWidgetForm
{
    void setupUi(QWidget* form);

    // Every object created carries its field's name as its object name, this odd spelling
    // included, so a rename has to change both.
    QVBoxLayout* vertticalLayout = nullptr;
    PageView* pageView = nullptr;
    QFrame* frame = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* backLinkButton = nullptr;
    QFrame* zoomFrame = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* zoomMinusButton = nullptr;
    QSlider* zoomSlider = nullptr;
    QPushButton* zoomPlusButton = nullptr;
    QFrame* line_3 = nullptr;
    QPushButton* thumbViewButton = nullptr;
    QPushButton* prevPageButton = nullptr;
    QLineEdit* pageLineEdit = nullptr;
    QPushButton* nextPageButton = nullptr;
    QFrame* line_1 = nullptr;
    QPushButton* singlePageButton = nullptr;
    QPushButton* doublePageButton = nullptr;
    QPushButton* xmlButton = nullptr;
    QFrame* line_2 = nullptr;
    QPushButton* annotatedButton = nullptr;
    QFrame* line_4 = nullptr;
    QFrame* mediaPlayerFrame = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QFrame* frame_4 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
};
