#pragma once

// Makes the library objects show their messages in a modal message box with the
// program's icon; start-up calls it once.
void installLibraryMessageBox();
