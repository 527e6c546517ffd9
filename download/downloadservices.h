#pragma once

// Hands the book download's services to the libraries built before it: the unit
// migration of format-2 books and the book import and parse to the
// synchronisation, the unit archive downloader to the library's resources, the
// Kitaboo table-of-contents reload to the data migrations. Called once at
// start-up (and by tests).
void installBookDownloadServices();
