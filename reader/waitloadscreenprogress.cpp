#include "reader/waitloadscreenprogress.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

WaitLoadScreenProgress::WaitLoadScreenProgress(QWidget* parent, LoadingObject kind) : QWidget(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("WaitLoadScreenProgress"));
    setWindowTitle(QStringLiteral("Form"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(300, 80);
    // A plain widget paints its style-sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color: rgb(0,0,0,153);"));

    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* mainFrame = new QFrame(this);
    mainFrame->setObjectName(QStringLiteral("mainFrame"));
    mainFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mainFrame->setMinimumSize(300, 80);
    mainFrame->setFrameShape(QFrame::NoFrame);
    mainFrame->setFrameShadow(QFrame::Plain);
    grid->addWidget(mainFrame, 0, 0);

    auto* centring = new QGridLayout(mainFrame);
    centring->setObjectName(QStringLiteral("gridLayout_2"));
    centring->setSpacing(0);
    centring->setContentsMargins(0, 0, 0, 0);
    m_box = new QFrame(mainFrame);
    m_box->setObjectName(QStringLiteral("verticalFrame"));
    m_box->setMinimumSize(400, 79);
    m_box->setMaximumSize(400, 100);
    m_box->setStyleSheet(QStringLiteral("color: #959595; background-color: white;"));
    centring->addWidget(m_box, 0, 0);

    auto* column = new QVBoxLayout(m_box);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(2);
    column->setContentsMargins(5, 10, 5, 0);

    m_progressLabel = new QLabel(m_box);
    m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
    m_progressLabel->setMinimumSize(250, 30);
    QFont font(QStringLiteral("IBM Plex Sans Condensed"));
    font.setPointSize(12);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setItalic(false);
    font.setWeight(QFont::Bold);
    m_progressLabel->setFont(font);
    m_progressLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_progressLabel, 0, Qt::AlignHCenter);

    m_progressBar = new QWidget(m_box);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setAttribute(Qt::WA_StyledBackground);
    m_progressBar->setMinimumSize(0, 0);
    m_progressBar->setMaximumSize(barMaximumWidth, 5);
    m_progressBar->setStyleSheet(QStringLiteral("color: #ffffff;\n   border: none;\n  background-color: #2ECC71;"));
    m_progressBar->setFixedWidth(0);
    m_progressBar->setFixedHeight(5);
    column->addWidget(m_progressBar);

    m_stopButton = new QPushButton(m_box);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setMaximumSize(30, 30);
    m_stopButton->setMouseTracking(true);
    // Qt style sheets know no cursor property: the pointing hand is set below.
    m_stopButton->setStyleSheet(QStringLiteral("border-radius:12px;"));
    m_stopButton->setIcon(QIcon(QStringLiteral(":/icons/Close_panel_over@2x.png")));
    m_stopButton->setIconSize(QSize(40, 30));
    m_stopButton->setFlat(true);
    m_stopButton->setDefault(false);
    m_stopButton->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_stopButton, 0, Qt::AlignHCenter);
    connect(m_stopButton, &QPushButton::clicked, this, &WaitLoadScreenProgress::on_stopButton_clicked);

    if (parent)
        setGeometry(0, 0, parent->width(), parent->height());

    switch (kind) {
    case UnitDownload:
        m_progressLabel->setText(QStringLiteral("DOWNLOAD UNITÀ IN CORSO..."));
        break;
    case ResourceDownload:
        break;
    case LibrarySync:
        m_progressLabel->setText(QStringLiteral("SINCRONIZZAZIONE LIBRERIA IN CORSO"));
        break;
    case ThumbnailGeneration:
        m_progressLabel->setText(QStringLiteral("GENERAZIONE ANTEPRIME IN CORSO"));
        break;
    case AppReset:
        m_progressLabel->setText(QStringLiteral("RESET DELL'APP IN CORSO"));
        break;
    case Loading:
        m_progressLabel->setText(QStringLiteral("CARICAMENTO IN CORSO..."));
        break;
    }
    // Only the download kinds (and unknown ones) can be stopped.
    const bool stoppable = kind == UnitDownload || kind == ResourceDownload || kind > Loading;
    m_stopButton->setVisible(stoppable);
}

QString WaitLoadScreenProgress::message() const
{
    return m_progressLabel->text();
}

int WaitLoadScreenProgress::barWidth() const
{
    return m_progressBar->width();
}

void WaitLoadScreenProgress::setMessage(QString message)
{
    m_progressLabel->setText(message);
}

void WaitLoadScreenProgress::librarySyncProgress(int done, int total)
{
    if (total == 0) {
        m_progressBar->setFixedWidth(0);
        return;
    }
    const int percent = done * 100 / total;
    const int width = percent * barMaximumWidth / 100;
    qDebug() << "librarySyncProgress" << percent << width;
    m_progressBar->setFixedWidth(width);
}

void WaitLoadScreenProgress::on_unitSyncProgress(int unitId, double progress)
{
    Q_UNUSED(unitId);
    const int percent = int(std::lround(progress * 100));
    m_progressBar->setFixedWidth(percent * barMaximumWidth / 100);
    m_progressLabel->setText(QStringLiteral("DOWNLOAD UNITÀ IN CORSO %1%").arg(percent));
}

void WaitLoadScreenProgress::resourceRequestCancelled()
{
    Q_EMIT aborted();
}

void WaitLoadScreenProgress::on_stopButton_clicked()
{
    qInfo() << "WaitLoadScreenProgress::on_stopButton_clicked() by User";
    resourceRequestCancelled();
}
