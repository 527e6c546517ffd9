#pragma once

// The second sample book, "Geografia in pratica", in the Kitaboo package format:
// two units of Italian XHTML pages with drawn pictures, silent readings and a
// worksheet PDF each, its covers, page thumbnails, tables of contents, extra
// content and asset repository.

#include <QString>

namespace samplebook {

// The ISBN, which also names the book's folder.
QString kitabooIsbn();

// Writes the whole package into `folder` (which must be empty); false when a
// file could not be written.
bool writeKitabooBook(const QString& folder);

} // namespace samplebook
