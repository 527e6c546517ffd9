#pragma once

// Makes the library objects show their messages to the user in the shared error
// box (AlertManager::showCustomError); start-up calls it once.
void installLibraryMessageBox();

// Makes printing tell the user in the shared box that no printer is found
// (guards/printpage.h); start-up calls it once.
void installPrinterMessageBox();
