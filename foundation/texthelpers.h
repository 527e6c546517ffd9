#pragma once

#include <QString>

// Text helpers for people and for search.

// A byte count in bytes, KB, MB, GB or TB, rounded down ("1 KB" for 1536); an empty
// text from 1024 TB on.
QString humanReadableBytes(long long n);

// `text` with the accented lower-case letters of Italian and its neighbours replaced
// by plain ones (ñ→n, ç→c, ß→s, è→e, ...). Upper-case letters stay; no lower-casing.
QString normalizeForSearch(QString text);

// `text` with every "&#8217;" turned into the typographic apostrophe.
QString translateHTMLToChar(QString text);

// The analytics name of a bookshelf filter ("favorites" → "preferred", "all" → "main").
QString getBookshelfFilter(const QString& name);
