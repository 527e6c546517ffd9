#pragma once

#include <QLatin1String>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

// The tokens of a rich text as the form's reader reads them (see htmlform.h).
namespace pgr::htmlform {

// Whether the element `name` holds no text to show, read to its own end tag.
bool isRawText(const QString& name);
bool isNameStart(QChar c);
bool isNameCharacter(QChar c);
// An attribute's value with its character references read.
QString attributeValue(QStringView value);

// One token of the text.
struct Token
{
    enum Type { None, Text, Start, End } type = None;
    QStringView text;
    QString name;
    QList<QPair<QString, QString>> attributes;
    bool selfClosing = false;
    // For a raw-text element, what it holds.
    QStringView raw;
};

// The tokens of a text, one after another, in one walk.
class Tokens
{
public:
    explicit Tokens(QStringView html) : m_html(html) {}

    bool next(Token* token)
    {
        const qsizetype size = m_html.size();
        while (m_at < size) {
            const qsizetype lt = m_html.indexOf(u'<', m_at);
            if (lt != m_at) {
                const qsizetype end = lt < 0 ? size : lt;
                *token = Token();
                token->type = Token::Text;
                token->text = m_html.sliced(m_at, end - m_at);
                m_at = end;
                return true;
            }
            if (readTag(token))
                return true;
        }
        return false;
    }

private:
    // Reads what starts at the "<" at m_at: true with a tag, false when it was passed over
    // (a comment, a declaration) or was a "<" of the words (then a text token is made).
    bool readTag(Token* token)
    {
        const qsizetype size = m_html.size();
        const qsizetype lt = m_at;
        if (m_html.sliced(lt).startsWith(u"<!--")) {
            const qsizetype end = m_html.indexOf(u"-->", lt + 4);
            m_at = end < 0 ? size : end + 3;
            return false;
        }
        qsizetype at = lt + 1;
        if (at < size && (m_html.at(at) == u'!' || m_html.at(at) == u'?')) {
            const qsizetype end = m_html.indexOf(u'>', at);
            m_at = end < 0 ? size : end + 1;
            return false;
        }
        while (at < size && m_html.at(at).isSpace())
            ++at;
        const bool closing = at < size && m_html.at(at) == u'/';
        if (closing) {
            ++at;
            while (at < size && m_html.at(at).isSpace())
                ++at;
        }
        if (at >= size || !isNameStart(m_html.at(at))) {
            *token = Token();
            token->type = Token::Text;
            token->text = m_html.sliced(lt, 1);
            m_at = lt + 1;
            return true;
        }
        const qsizetype nameStart = at;
        while (at < size && isNameCharacter(m_html.at(at)))
            ++at;
        Token tag;
        tag.type = closing ? Token::End : Token::Start;
        tag.name = m_html.sliced(nameStart, at - nameStart).toString().toLower();
        // Attributes to the ">" outside a quoted value.
        while (at < size) {
            const QChar c = m_html.at(at);
            if (c == u'>')
                break;
            if (c.isSpace()) {
                ++at;
                continue;
            }
            if (c == u'/') {
                tag.selfClosing = true;
                ++at;
                continue;
            }
            tag.selfClosing = false;
            const qsizetype keyStart = at;
            while (at < size && m_html.at(at) != u'=' && m_html.at(at) != u'>' && m_html.at(at) != u'/' &&
                   !m_html.at(at).isSpace())
                ++at;
            if (at == keyStart) {
                ++at;
                continue;
            }
            const QString key = m_html.sliced(keyStart, at - keyStart).toString().toLower();
            qsizetype look = at;
            while (look < size && m_html.at(look).isSpace())
                ++look;
            if (look >= size || m_html.at(look) != u'=') {
                tag.attributes.append({key, QString()});
                continue;
            }
            at = look + 1;
            while (at < size && m_html.at(at).isSpace())
                ++at;
            QStringView value;
            if (at < size && (m_html.at(at) == u'"' || m_html.at(at) == u'\'')) {
                const QChar quote = m_html.at(at);
                const qsizetype end = m_html.indexOf(quote, at + 1);
                const qsizetype stop = end < 0 ? size : end;
                value = m_html.sliced(at + 1, stop - at - 1);
                at = end < 0 ? size : end + 1;
            } else {
                const qsizetype valueStart = at;
                while (at < size && m_html.at(at) != u'>' && !m_html.at(at).isSpace())
                    ++at;
                value = m_html.sliced(valueStart, at - valueStart);
            }
            tag.attributes.append({key, attributeValue(value)});
        }
        if (at >= size) {
            // A tag left open shows nothing, nor what follows it.
            m_at = size;
            return false;
        }
        m_at = at + 1;
        if (!closing && isRawText(tag.name)) {
            const QString close = QStringLiteral("</") + tag.name;
            const qsizetype end = m_html.indexOf(close, m_at, Qt::CaseInsensitive);
            const qsizetype stop = end < 0 ? size : end;
            tag.raw = m_html.sliced(m_at, stop - m_at);
            const qsizetype after = end < 0 ? size : m_html.indexOf(u'>', end);
            m_at = after < 0 ? size : after + 1;
        }
        *token = std::move(tag);
        return true;
    }

    QStringView m_html;
    qsizetype m_at = 0;
};

// The value of a tag's attribute `key` (empty for none), and whether it has one.
QString attribute(const Token& token, QLatin1String key);
bool hasAttribute(const Token& token, QLatin1String key);

} // namespace pgr::htmlform
