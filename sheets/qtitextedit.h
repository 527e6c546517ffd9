#pragma once

#include "catalog/unit.h"
#include "foundation/dbwork.h"
#include "guards/guardedtextedit.h"
#include "userdata/sheetanswer.h"

#include <QDomElement>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QtiDocument;
class QtiSelectionWidget;
namespace pgr {
class GuardedTextDocument;
class UnitConfig;
} // namespace pgr

// The text area of a QTI exercise: the document's body as rich text, in which the
// user selects a passage and marks it with a colour of the popup. Every mark is an
// answer record (type "hottext") stored at once; state icons at the marks' ends
// show a correction, the solution, or (text entry) the pencil that opens a mark
// to rewrite its text in place.
//
// What the marks on show hold is the user's: a change that cannot be stored (a full
// disk, a database that refuses writes) stays on show, marksNotStored() tells it once,
// and every later change (and the window's save before it goes, storeMarks()) stores
// all that is owed, all of it or none.
//
// Entry i of `answers`, mark i (the extra selections) and, for a text-entry
// exercise, entry i of `originalTextPositions` (the mark's range in the text as it
// was loaded) describe one mark. A mark rewritten in place takes a paste or a drop
// through the guard.
class QtiTextEdit : public pgr::GuardedTextEdit
{
    Q_OBJECT

public:
    explicit QtiTextEdit(QWidget* parent = nullptr);
    ~QtiTextEdit() override;

    bool openDocument(const pgr::Unit& unit, const QString& pgrid);
    bool doOpenDocument(const QString& path);

    QString getPgrId() const { return pgrId; }
    QtiDocument* getQtiDocument() const { return qtiDocument.get(); }
    QString getInnerSheetPgrId(const QString& tag) const;
    bool noCorrection() const { return noCorrectionFlag; }
    bool noSolution() const { return noSolutionFlag; }
    bool noReset() const { return noResetFlag; }
    static bool keyIsMotionKey(int key);
    QSize sizeHint() const override;

    // The marks and their records (Part of the view's answer model).
    int findOverlapping() const;
    void refreshExtraSelections();
    void refreshExtraSelectionsText();
    void saveAnswer(int index);
    void showOriginalText();
    // Stores what the marks on show hold and the records do not yet (after a change
    // that could not be stored), all of it or none: false when it still cannot be.
    // Nothing is written once the database the exercise was opened from has closed.
    bool storeMarks();
    // Whether the marks on show hold something the records do not.
    bool marksOwed() const { return !toSave.isEmpty() || !toForget.isEmpty() || headerToForget; }
    QStringList solutionRanges(const QString& entry) const;
    QString getPrefix(const QString& entry) const;
    QString getSuffix(const QString& entry) const;

    // What the marks stand for, read by the window and the tests.
    const QList<pgr::SheetAnswer>& getAnswers() const { return answers; }
    QStringList getOriginalTextPositions() const { return originalTextPositions; }
    int getEditIndex() const { return editIndex; }
    // The icon drawn at the end of mark `index`, empty for none.
    QString iconOf(int index) const;
    // The 20 x 20 square of that icon, in viewport coordinates.
    QRect iconSquare(int index) const;

signals:
    void openDocumentError(QString message);
    // A change of the marks could not be stored: told once, until they are.
    void marksNotStored();
    void resource404NotFound(QList<QString> names, pgr::Unit unit);

public slots:
    void doReset();
    void doCorrect();
    void doResolve();
    void setLineSpacing(int spacing);
    void fitHeightToDocument();

private slots:
    void showSelectionWidget(QPoint point);
    void addSelection(const QColor& colour);
    void on_cursorPositionChanged();
    void on_removeSelection();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int kind() const { return documentKind; }
    // The first mark whose icon square holds `point`, strictly inside; -1 for none.
    int iconUnder(QPoint point) const;
    // iconOf() and iconSquare() of marks read once.
    QString iconOf(int index, const QList<ExtraSelection>& marks) const;
    QRect iconSquare(const QTextCursor& mark) const;
    void startRewriting(int index);
    // Takes the text of the mark being rewritten into its record and makes the view
    // read-only; with `store`, stores it (else the caller stores it with its own).
    void endRewriting(bool store = true);
    // Mark `index`'s record takes its passage's text (text entry), to be stored.
    void rewriteRecord(int index);
    // The marks of the records (their formats, no cursors yet) and their ranges as the
    // records give them.
    void readRecordMarks(QList<ExtraSelection>& marks, QList<std::pair<int, int>>& ranges) const;
    // The ranges of `marks`, whose cursors (and the view's copies) leave the document.
    QList<std::pair<int, int>> takeMarkRanges(QList<ExtraSelection>& marks);
    // `marks` on show at `ranges`.
    void placeMarks(QList<ExtraSelection>& marks, const QList<std::pair<int, int>>& ranges);
    // The passages of text-entry records at `ranges` take their records' texts; `ranges`
    // follow the text.
    void rewritePassages(QList<std::pair<int, int>>& ranges);
    // The source texts go before the first passage of each solution entry, in the
    // formats of `marks` in italics; `ranges` follow the text.
    void insertOriginalTexts(const QList<ExtraSelection>& marks, QList<std::pair<int, int>>& ranges);
    // Takes mark `index` off the lists; its record is to be forgotten.
    void removeMark(int index);
    // Every mark off, and its records and the exercise's header to be forgotten.
    void clearMarks();
    // Stores what is owed; when it cannot, tells it once (marksNotStored).
    void storeOrTell();
    // Mark `index`'s record as this book's own: a mark stored before rows carried their
    // book is shared by every book of the unit, so a book that changes it writes a
    // copy of its own (same pgrid), which hides the older one in this book only.
    pgr::SheetAnswer& ownRecord(int index);
    // Takes a mark's record away in this book: the book's own row goes, an older row
    // stays for the other books, hidden here by a deleted row of this book's.
    bool forgetRecord(const pgr::SheetAnswer& record) const;
    // Moves the caret to the end (no selection) and keeps the scroll position.
    void dropSelectionKeepingScroll();
    pgr::SheetAnswer newRecord() const;
    // The book of the unit the exercise was opened from: books that share a unit
    // share its exercises' pgrids, and each keeps its own marks.
    QString bookIsbn() const;

    // Sets the exercise's body through the guarded document's own setter, at its start.
    void showBody();

    pgr::GuardedTextDocument* guarded = nullptr;
    std::unique_ptr<pgr::UnitConfig> unitConfig;
    QString pgrId;
    QDomElement qtiElement;
    std::unique_ptr<QtiDocument> qtiDocument;
    QPointer<QtiSelectionWidget> selectionWidget;
    QList<pgr::SheetAnswer> answers;
    // What the records owe the marks on show: the pgrids of the answers to save, the
    // records to forget, the header to forget (a reset). Stored together.
    QSet<QString> toSave;
    QList<pgr::SheetAnswer> toForget;
    bool headerToForget = false;
    // The user was told that the marks could not be stored, and they still are not.
    bool toldNotStored = false;
    // The database the exercise's records were read from.
    pgr::DbGeneration database;
    int editIndex = -1;
    int editStart = -1;
    QStringList originalTextPositions;
    int documentHeight = -1;
    bool noCorrectionFlag = false;
    bool noSolutionFlag = false;
    bool noResetFlag = false;
    int documentKind = 0;
    bool fitting = false;
    // Whether the layout of the document is held (LayoutHeld).
    bool layoutHeld = false;

    // The layout of the document held while many marks and passages change (qtiselections.cpp).
    class LayoutHeld
    {
    public:
        explicit LayoutHeld(QtiTextEdit& view);
        ~LayoutHeld();
        LayoutHeld(const LayoutHeld&) = delete;
        LayoutHeld& operator=(const LayoutHeld&) = delete;

    private:
        QtiTextEdit& m_view;
        QSizeF m_page;
        bool m_fitting;
        bool m_held;
    };
};
