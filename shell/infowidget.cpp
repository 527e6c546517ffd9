#include "shell/infowidget.h"

#include "foundation/buildsettings.h"
#include "foundation/uihelpers.h"
#include "foundation/version.h"

#include <QDate>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The components this program integrates, with their sites. The PDF pages are drawn
// with Qt's own PDF module, part of Qt.
const std::pair<const char*, const char*> kComponents[] = {
    {"QT: ", "https://www.qt.io"},
    {"ZINC: ", "https://github.com/zinc-collective"},
    {"MathJax: ", "https://www.mathjax.org"},
    {"EASELJS: ", "https://createjs.com/easeljs"},
    {"SUPERMAPPE: ", "https://www.anastasis.it/supermappe"},
    {"JQUERY: ", "https://jquery.com"},
    {"JQUERY UI ROTABLE: ", "https://github.com/godswearhats/jquery-ui-rotatable"},
    {"D3: ", "https://d3js.org"},
};

} // namespace

InfoWidget::InfoWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("InfoWidget"));
    setWindowModality(Qt::ApplicationModal);
    resize(500, 450);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background-color: #fff;"));
    setWindowTitle(QStringLiteral("%1 %2").arg(QStringLiteral("Informazioni su"), QStringLiteral("PagoraX")));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("labelInfo"));
    m_label->setTextFormat(Qt::RichText);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The sentence before the components' list is wider than the box at this size: it
    // wraps, so that the box keeps its width and shows the whole text.
    m_label->setWordWrap(true);
    m_label->setOpenExternalLinks(true);
    m_label->setFont(getPgrRegularFont(12));
    m_label->setText(infoText());
    layout->addWidget(m_label);
}

QString InfoWidget::infoText()
{
    QString text = QStringLiteral("<b>%1</b><br>").arg(QStringLiteral("PagoraX"));
    text += QStringLiteral("Versione ") + getPackageVersion() + QStringLiteral("<br>");
    text += QString::fromUtf8(PGR_COPYRIGHT_NOTICE).arg(QDate::currentDate().year()).toHtmlEscaped() +
            QStringLiteral("<br>");
    text += QStringLiteral("<br>");
    text += QStringLiteral("Questo programma integra le seguenti soluzioni software o parti di esse, il cui copyright "
                           "è dei rispettivi titolari:<br>");
    text += QStringLiteral("<br>");
    const int count = int(std::size(kComponents));
    for (int i = 0; i < count; ++i) {
        const QString site = QLatin1String(kComponents[i].second);
        text += QLatin1String(kComponents[i].first) + QStringLiteral("<a href=\"%1\">%1</a>").arg(site);
        if (i + 1 < count)
            text += QStringLiteral("<br>");
    }
    return text;
}

void InfoWidget::on_close()
{
    deleteLater();
}
