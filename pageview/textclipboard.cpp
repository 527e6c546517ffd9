/*
 * Hands one text to Qt's application clipboard once per mode; a QGuiApplication has to exist by
 * then.
 */
#include "pageview/textclipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pgr {

void copyToEveryClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Selection);
    clipboard->setText(text, QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::FindBuffer);
}

} // namespace pgr
