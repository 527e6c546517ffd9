#pragma once

// The fixture's main sheet read for a temporary user, as the answer items of a
// sheet see it: every case starts from a sheet without stored answers.
#include "content/contentreference.h"
#include "sheets/sheetconfig.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QImage>

#include <memory>

struct MainSheet
{
    // Installs the fixture; false when that failed.
    bool install()
    {
        user = std::make_unique<pgr::test::TempUser>();
        if (!user->opened() || !fixture.install())
            return false;
        pgr::ContentReference::getInstance().setUnitCloudName(QString());
        return true;
    }

    // Drops every stored answer and reads the sheet afresh.
    void reread()
    {
        config.reset();
        pgr::SheetAnswer().removeAll(true);
        config = std::make_unique<pgr::SheetConfig>(fixture.sheet(pgr::test::SheetFixture::mainSheet()), fixture.unit);
    }

    pgr::SheetItem item(int index) const { return config->getItems().at(index); }
    QString flag(int index) const { return config->getAnswerFlag(item(index)); }
    QString text(int index) const { return config->getAnswerText(item(index)); }
    QString textAnswer(int index) const { return config->getAnswers().value(item(index).pgrid).getTextAnswer(); }
    void store(int index, const QString& userAnswer, const QString& flags, const QString& textAnswer = QString())
    {
        config->setAnswerText(item(index), userAnswer, textAnswer);
        config->setAnswerFlag(item(index), flags);
    }

    void close()
    {
        config.reset();
        user.reset();
    }

    std::unique_ptr<pgr::test::TempUser> user;
    pgr::test::SheetFixture fixture;
    std::unique_ptr<pgr::SheetConfig> config;
};

// Keeps a picture of what a test drew, to look at it as a user sees it.
inline void saveShot(const QImage& image, const QString& name)
{
    pgr::test::keepPicture(image, name);
}

// The indexes of the main sheet's items the fields are built from.
namespace mainsheet {
constexpr int kSelectFour = 13;        // options uno, due, tre, quattro; 2 and 4 correct: solution 4
constexpr int kSelectNone = 14;        // no correct option: solution -1
constexpr int kLineInput = 15;         // "casa|abitazione", height 49
constexpr int kTextInput = 16;         // "due\nparole", height 50, font size 14, case-sensitive
constexpr int kEmptyAlternatives = 17; // "|a|"
constexpr int kFirstCheckbox = 18;     // 18-25: A, B (g1), C (no group), g2 x3, g3 x2
} // namespace mainsheet
