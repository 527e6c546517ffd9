#pragma once

#include "userdata/legend.h"

#include <QString>
#include <QWidget>

class LegendIndex;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// One colour row of the floating legend window: a round swatch of the colour and
// either the user's saved text with a delete button, or a text field; the green
// button saves the typed text, or opens a saved one for editing. Every save and
// delete is stored at once as the user's pgr::Legend record for (colour, book, entry).
class LegendColorItem : public QWidget
{
    Q_OBJECT
public:
    LegendColorItem(QString colour, int legendId, QWidget* parent = nullptr);
    ~LegendColorItem() override;

    // Rebuilds the row's widgets for its present state.
    void createEmptyLayout();

    bool hasText() const { return m_hasText; }
    QString savedText() const { return m_savedText; }
    QString colour() const { return m_colour; }
    QLineEdit* textField() const { return m_textField; }
    QLabel* textLabel() const { return m_textLabel; }
    QPushButton* actionButton() const { return m_actionButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QFrame* swatch() const { return m_swatch; }

public Q_SLOTS:
    void saveColorLegend();
    void deleteSavedText();

Q_SIGNALS:
    void dataSaved(int legendId);

private:
    void store();

    QHBoxLayout* m_layout = nullptr;
    int m_legendId = -1;
    QString m_isbn;
    pgr::Legend m_record;
    QFrame* m_swatch = nullptr;
    QLineEdit* m_textField = nullptr;
    QPushButton* m_actionButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QLabel* m_textLabel = nullptr;
    bool m_hasText = false;
    QString m_savedText;
    QString m_colour;
};
